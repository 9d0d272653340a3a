// For tests only: forgets what the register holds of the archive, as at the start of a
// run.
#ifndef STORE_ARCHIVE_TESTING_H
#define STORE_ARCHIVE_TESTING_H

void archive_load_forget_for_tests();

#endif
