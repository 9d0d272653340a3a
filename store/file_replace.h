// Replacing a file so that at every moment it is whole, old or new.
#ifndef FILE_REPLACE_H
#define FILE_REPLACE_H

#include <cstdio>
#include <functional>

// Writes a new file beside `path` with `write` and puts it in place of `path` only when
// `write` succeeded and the new file is on the disk; otherwise `path` is left as it was.
bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write);

#endif
