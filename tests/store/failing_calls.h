// Makes chosen system calls of the program fail, and logs them, for the tests of what a
// replacement, or a new password token, does when the system refuses a step. The test
// program links with
// --wrap for each call below, so every call of them goes through here.
//
//     failing_calls::Plan plan;                       // while it lives, calls are logged
//     plan.fail(failing_calls::Call::fsync, EIO);     // the first fsync from now fails
//     plan.fail(failing_calls::Call::link, EPERM, 0); // every link fails
// A failed rewind sets errno and leaves the file where it was. A failed RAND_bytes fills
// nothing and answers 0, or -1 (no random source at all) when its error is ENOSYS.
//     ... plan.seen() ...
#ifndef TESTS_STORE_FAILING_CALLS_H
#define TESTS_STORE_FAILING_CALLS_H

#ifndef _WIN32
#include <sys/types.h>

#include <string>
#include <vector>

namespace failing_calls {

// `open` stands for every call that opens a file by its path: open, openat and fopen,
// so that a test of an open holds whichever of them the program uses.
enum class Call {
    stat, lstat, fsync, link, kill, fseek, fchown, rename, open, rewind, access, RAND_bytes, count
};

struct Seen {
    Call call;
    std::string path;     // the path, the first of two; empty for calls on a descriptor
    bool folder = false;  // fsync: whether the descriptor is a folder's
    ino_t ino = 0;        // fsync: the file's inode
    mode_t mode = 0;      // fsync, fchown: the file's permission bits at the call
    bool failed = false;  // made to fail here
};

class Plan {
public:
    Plan();
    ~Plan();
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    // The nth call of `call` from now (1 the next, 0 every one) fails with `error`.
    Plan& fail(Call call, int error, int nth = 1);
    const std::vector<Seen>& seen() const;
};

}  // namespace failing_calls

#endif
#endif
