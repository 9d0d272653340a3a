/*
 * Lets tests make chosen system and library calls fail on purpose. Each __wrap_ function asks
 * enter whether to fail, and enter logs the call in one shared State; calls that are not failed go
 * on to the matching __real_ function. A Plan resets and arms that state when it is made and
 * clears it when it is destroyed, so calls made outside a Plan are neither logged nor failed. fail
 * adds a fault, and seen returns the log.
 */
#include "failing_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>

namespace failing_calls {
namespace {

struct Fault {
    Call call;
    int error, nth;
};

struct State {
    bool armed = false;
    std::vector<Fault> faults;
    std::vector<Seen> seen;
    // Calls made so far of each kind, indexed by int(call); fail and enter number the nth call
    // from these.
    int count[int(Call::count)] = {};
};

State& state() {
    static State s;
    return s;
}

// Logs the call and answers the error it is to fail with, or 0.
int enter(Call call, const char* path, int fd = -1) {
    State& s = state();
    if (!s.armed) return 0;
    Seen seen{call, path != nullptr ? path : "", false, 0, false};
    struct stat st;
    // Only fsync and fchown pass a descriptor, so only their entries get folder, inode and
    // permission bits; the others keep false and 0.
    if (fd >= 0 && fstat(fd, &st) == 0) {
        seen.folder = S_ISDIR(st.st_mode);
        seen.ino = st.st_ino;
        seen.mode = st.st_mode & 07777;
    }
    // Counts start at 1, so a fault's nth of 1 matches the first call after arming.
    const int n = ++s.count[int(call)];
    int error = 0;
    for (const Fault& f : s.faults)
        if (f.call == call && (f.nth == 0 || f.nth == n)) error = f.error;
    seen.failed = error != 0;
    s.seen.push_back(seen);
    return error;
}

}  // namespace

Plan::Plan() {
    // Resetting before arming means counts, faults and log entries from an earlier Plan never
    // carry over.
    state() = State{};
    state().armed = true;
}
Plan::~Plan() { state() = State{}; }

Plan& Plan::fail(Call call, int error, int nth) {
    const int done = state().count[int(call)];
    // nth counts from the calls already made: after 2 opens, fail(Call::open, e, 1) stores 3, so
    // the next open fails.
    state().faults.push_back({call, error, nth == 0 ? 0 : done + nth});
    return *this;
}

const std::vector<Seen>& Plan::seen() const { return state().seen; }

}  // namespace failing_calls

using failing_calls::Call;
using failing_calls::enter;

// Fails the call the POSIX way, returning -1 with errno set.
#define FAIL_WITH(error) \
    do {                 \
        errno = (error); \
        return -1;       \
    } while (0)

extern "C" {
int __real_stat(const char*, struct stat*);
int __real_lstat(const char*, struct stat*);
int __real_fsync(int);
int __real_link(const char*, const char*);
int __real_kill(pid_t, int);
int __real_fseek(FILE*, long, int);
int __real_fchown(int, uid_t, gid_t);
int __real_rename(const char*, const char*);
int __real_open(const char*, int, ...);
int __real_openat(int, const char*, int, ...);
FILE* __real_fopen(const char*, const char*);
void __real_rewind(FILE*);
int __real_access(const char*, int);
int __real_RAND_bytes(unsigned char*, int);

int __wrap_stat(const char* p, struct stat* st) {
    if (const int e = enter(Call::stat, p)) FAIL_WITH(e);
    return __real_stat(p, st);
}
int __wrap_lstat(const char* p, struct stat* st) {
    if (const int e = enter(Call::lstat, p)) FAIL_WITH(e);
    return __real_lstat(p, st);
}
int __wrap_fsync(int fd) {
    if (const int e = enter(Call::fsync, nullptr, fd)) FAIL_WITH(e);
    return __real_fsync(fd);
}
int __wrap_link(const char* from, const char* to) {
    if (const int e = enter(Call::link, from)) FAIL_WITH(e);
    return __real_link(from, to);
}
int __wrap_kill(pid_t pid, int sig) {
    if (const int e = enter(Call::kill, nullptr)) FAIL_WITH(e);
    return __real_kill(pid, sig);
}
int __wrap_fseek(FILE* f, long off, int whence) {
    if (const int e = enter(Call::fseek, nullptr)) FAIL_WITH(e);
    return __real_fseek(f, off, whence);
}
int __wrap_fchown(int fd, uid_t u, gid_t g) {
    if (const int e = enter(Call::fchown, nullptr, fd)) FAIL_WITH(e);
    return __real_fchown(fd, u, g);
}
int __wrap_rename(const char* from, const char* to) {
    if (const int e = enter(Call::rename, from)) FAIL_WITH(e);
    return __real_rename(from, to);
}

// The mode is there only when the flags create a file.
#define MODE_OF(flags, last)                                           \
    mode_t mode = 0;                                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                             \
        va_list ap;                                                    \
        va_start(ap, last);                                            \
        mode = mode_t(va_arg(ap, int));                                \
        va_end(ap);                                                    \
    }

int __wrap_open(const char* p, int flags, ...) {
    // When the flags do not create a file, mode stays 0 and is passed on unused.
    MODE_OF(flags, flags)
    if (const int e = enter(Call::open, p)) FAIL_WITH(e);
    return __real_open(p, flags, mode);
}
int __wrap_openat(int dir, const char* p, int flags, ...) {
    MODE_OF(flags, flags)
    if (const int e = enter(Call::open, p)) FAIL_WITH(e);
    return __real_openat(dir, p, flags, mode);
}
FILE* __wrap_fopen(const char* p, const char* how) {
    // fopen reports failure with a null pointer and errno instead of -1.
    if (const int e = enter(Call::open, p)) {
        errno = e;
        return nullptr;
    }
    return __real_fopen(p, how);
}
int __wrap_access(const char* p, int mode) {
    if (const int e = enter(Call::access, p)) FAIL_WITH(e);
    return __real_access(p, mode);
}
int __wrap_RAND_bytes(unsigned char* out, int len) {
    // RAND_bytes reports failure only through its return value: ENOSYS gives -1, and any other
    // error gives 0.
    if (const int e = enter(Call::RAND_bytes, nullptr)) return e == ENOSYS ? -1 : 0;
    return __real_RAND_bytes(out, len);
}
void __wrap_rewind(FILE* f) {
    // rewind returns nothing, so errno is the only sign that the call failed.
    if (const int e = enter(Call::rewind, nullptr)) {
        errno = e;
        return;
    }
    __real_rewind(f);
}
}
#endif
