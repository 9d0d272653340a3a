// The rescue file: what the register holds that no archive on disk holds, written at a
// way out that no one can answer, beside the archive, in the archive's own format, so
// that renaming it to the archive's name loads it.
#ifndef STORE_RESCUE_H
#define STORE_RESCUE_H

#include <string>

#include "store/Class.h"

// What a rescue did. `name` is the file written; `why` and `error` (an errno value, 0
// when the system gave none) say why none could be.
struct Rescue {
    enum class Outcome { nothing_new, written, failed };
    Outcome outcome = Outcome::nothing_new;
    std::string name, why;
    int error = 0;
};

// Writes the register under `root` to a new file "<archive>.<yyyymmdd>-<hhmmss>.rescue"
// ("-2", "-3"... before ".rescue" where that name is taken) when it holds anything that
// no archive on disk holds; nothing otherwise, nor when `root` is null. The file is
// created with the archive's mode (0600 without one), written whole and synced under a
// scratch name of this process, and then given its name only if nothing stands there:
// no existing file is ever replaced or changed, and a failure leaves nothing behind.
Rescue write_rescue(Node* root);

// The rescue files beside the archive: how many, and the newest one's path.
struct RescueFiles {
    int count = 0;
    std::string newest;
};
RescueFiles find_rescue_files();

#endif
