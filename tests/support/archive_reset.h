// Forgets what the register remembers of the archive, as at the start of a run.
#ifndef TESTS_SUPPORT_ARCHIVE_RESET_H
#define TESTS_SUPPORT_ARCHIVE_RESET_H

#include "store/archive_memory.h"

namespace test {
inline void forget_archive() { archive_memory().forget(); }
}  // namespace test

#endif
