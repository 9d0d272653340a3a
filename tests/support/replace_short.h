// replace_file_safely told only where to keep the old file, telling only the copy's name
// and why it failed.
#ifndef TESTS_SUPPORT_REPLACE_SHORT_H
#define TESTS_SUPPORT_REPLACE_SHORT_H

#include <cstdio>
#include <functional>
#include <string>

#include "store/file_replace.h"

inline bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                                KeepOld keep, std::string& kept, std::string& why) {
    Replacement r;
    r.keep = keep;
    const bool done = replace_file_safely(path, write, r);
    kept = r.kept;
    why = r.why;
    return done;
}

#endif
