#include "store/file_replace.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool sync_to_disk(FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

bool move_into_place(const char* from, const char* to) {
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

}  // namespace

bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write) {
    const std::string fresh = std::string(path) + ".new";
    FILE* f = std::fopen(fresh.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = write(f);
    ok = std::fflush(f) == 0 && ok;
    ok = sync_to_disk(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && move_into_place(fresh.c_str(), path)) return true;
    std::remove(fresh.c_str());
    return false;
}
