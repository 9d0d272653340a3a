// Replacing a file so that at every moment it is whole, old or new.
#ifndef FILE_REPLACE_H
#define FILE_REPLACE_H

#include <cstdio>
#include <functional>
#include <string>

// Writes a new file beside `path` with `write` (created exclusively, under a name of
// this process's own, with the mode of the file it replaces), syncs it, keeps the file
// it replaces as `path` + ".bak" and renames the new one into place. New files that a
// killed replacement left behind are removed first. A file the user may not write is
// not replaced. On any failure `path` is left as it was and `why` names the step and
// the system's text for the error.
bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                         std::string& why);

// Empties a file that `write` is writing, so that it starts again from the beginning.
bool empty_file(FILE* f);

#endif
