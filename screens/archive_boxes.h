// The archive's load and export and the import file's reading, each followed by what
// the screens tell of its outcome.
#ifndef SCREENS_ARCHIVE_BOXES_H
#define SCREENS_ARCHIVE_BOXES_H

#include "store/Class.h"

// input(root) with the hashing's progress row under the guard's rows, then the box of a
// load that was refused, not readable or stopped early.
void load_archive(Node* root);

// output(root), then the box of a save that failed or kept the archive it replaced
// under a name of its own; answers as output does.
bool export_archive(Node* root);

// import_student(root), then, for a file refused, the row that says why.
void import_file(Node* root);

#endif
