/*
 * Flushes a saved file's data to the disk and puts it in place of another in one step, on POSIX
 * and Windows alike.
 */
#include "platform/files.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {

bool sync_to_disk(FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

bool replace_file(const char* from, const char* to) {
#ifdef _WIN32
    // With write-through the call returns only once the move is on the disk.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

}  // namespace platform
