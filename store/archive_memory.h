// What the register remembers of the archive on disk from one load or export to the next.
#ifndef STORE_ARCHIVE_MEMORY_H
#define STORE_ARCHIVE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_api.h"

// What the register knows of the archive on disk: nothing (no load this run), that the
// load did not take it whole, or which file in which state it holds whole (`archive`):
// the one loaded, or the one written last.
enum class Knows { nothing, part, whole };

struct ArchiveMemory {
    Knows knows = Knows::nothing;
    platform::FileInfo archive;
    bool written_last = false;  // `archive` is the one this run wrote

    // The passwords in clear of the archive loaded: where each stood in the file and the
    // token that stands for it now, so that the copy an export keeps holds none of them;
    // or, for an archive not loaded whole, that some were found in what was read.
    struct Converted {
        uint64_t at;
        size_t size;
        std::string token;
    };
    std::vector<Converted> converted;
    bool clear_passwords_left = false;

    // As at the start of a run, which each load begins with.
    void forget() { *this = ArchiveMemory(); }
};

// The one the archive's load and export share.
ArchiveMemory& archive_memory();

#endif
