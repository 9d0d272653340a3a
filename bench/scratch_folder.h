// The working folder of a benchmark program: a scratch folder with data/ inside, left
// and removed at the end, and the console at 94 by 25, as the program runs.
#ifndef BENCH_SCRATCH_FOLDER_H
#define BENCH_SCRATCH_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "console/win32-API.h"

class ScratchFolder {
public:
    ScratchFolder() : old_(std::filesystem::current_path()) {
        char tmpl[] = "/tmp/card_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        path_ = tmpl;
        std::filesystem::current_path(path_);
        std::filesystem::create_directory("data");
        consoleSize();
    }
    ~ScratchFolder() {
        std::filesystem::current_path(old_);
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }

private:
    std::filesystem::path old_;
    std::string path_;
};

#endif
