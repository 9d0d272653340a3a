// The two file calls of a safe save that differ between the platforms. Kept apart
// from the console calls, so the Windows test program's stand-in console can sit
// beside the real file API.
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <cstdio>

namespace platform {

// Pushes what the file holds down to the disk.
bool sync_to_disk(FILE* f);
// Puts the file `from` in the place of `to`, replacing it in one step.
bool replace_file(const char* from, const char* to);

}  // namespace platform

#endif
