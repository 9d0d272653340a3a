// What the register remembers of the archive on disk from one load or export to the next.
#ifndef STORE_ARCHIVE_MEMORY_H
#define STORE_ARCHIVE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_api.h"

// The archive's state as this run has it: nothing (no load this run), part (the load
// did not take it whole), or whole (`archive` is the stat of the file held whole: the one
// loaded, or the one written last).
enum class ArchiveState { nothing, part, whole };

struct ArchiveMemory {
    ArchiveState state = ArchiveState::nothing;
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
