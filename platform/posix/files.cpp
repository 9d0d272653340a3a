// The file system's calls of the store, on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_api.h"

namespace platform {

namespace {

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    return FileKind::other;
}

void take(const struct stat& st, FileInfo& info) {
    info.kind = kind_of(st.st_mode);
    info.mode = unsigned(st.st_mode & 07777);
    info.owner = st.st_uid;
    info.group = st.st_gid;
    info.device = uint64_t(st.st_dev);
    info.inode = uint64_t(st.st_ino);
    info.size = uint64_t(st.st_size);
    info.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// What a stat call that answered `rc` found. An absent file is no failure where
// `absent_ok`: true, kind absent.
bool answer(int rc, const struct stat& st, FileInfo& info, bool absent_ok) {
    info = FileInfo{};
    if (rc != 0) return absent_ok && errno == ENOENT;
    take(st, info);
    return true;
}

// The owner first, since a change of owner may clear the set-id bits of the mode. Where
// the system refuses the owner, the file still takes the group when the user may give
// it, and else stays the user's own.
bool take_owner_and_mode(int fd, const FileInfo* like) {
    if (like == nullptr) return true;
    const auto refused = [] { return errno == EPERM || errno == EINVAL; };
    if (fchown(fd, uid_t(like->owner), gid_t(like->group)) != 0 &&
        (!refused() || (fchown(fd, uid_t(-1), gid_t(like->group)) != 0 && !refused())))
        return false;
    return fchmod(fd, mode_t(like->mode)) == 0;
}

}  // namespace

unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }

// A process of another user answers EPERM: it is alive.
bool process_alive(unsigned long pid) { return kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// No system gives process ids at or above Linux's highest limit of pid_max.
bool could_be_pid(unsigned long n) { return n != 0 && n < 4194304; }

bool stat_file(const std::string& path, FileInfo& info) {
    struct stat st;
    return answer(stat(path.c_str(), &st), st, info, true);
}

FILE* open_to_read(const std::string& path, bool text, FileInfo& info) {
    info = FileInfo{};
    // Non-blocking, so that a FIFO without a writer answers at once; a socket refuses
    // the open itself.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        stat_file(path, info);
        errno = e;
        return nullptr;
    }
    struct stat st;
    int flags = 0;
    FILE* f = nullptr;
    if (answer(fstat(fd, &st), st, info, false) && info.kind == FileKind::regular &&
        (flags = fcntl(fd, F_GETFL)) != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1)
        f = fdopen(fd, text ? "r" : "rb");
    if (f == nullptr) {
        const int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

bool lstat_file(const std::string& name, FileInfo& info) {
    struct stat st;
    return answer(lstat(name.c_str(), &st), st, info, true);
}

bool fstat_file(FILE* f, FileInfo& info) {
    struct stat st;
    return answer(fstat(fileno(f), &st), st, info, false);
}

bool may_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool follow_links(const std::string& path, std::string& target, int& error) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) {
            error = errno;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        char to[4096];
        const ssize_t n = hops < 40 ? readlink(target.c_str(), to, sizeof to) : -1;
        if (n < 0 || size_t(n) == sizeof to) {
            error = hops < 40 && n < 0 ? errno : ELOOP;
            return false;
        }
        const std::string next(to, size_t(n));
        const size_t cut = target.find_last_of('/');
        const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut);
        target = next[0] == '/' ? next : folder + "/" + next;
    }
}

FILE* create_exclusive(const std::string& name, const FileInfo* like, bool text) {
    // The set-id bits come with the owner, after it.
    const mode_t mode = like != nullptr ? mode_t(like->mode & 0777) : 0600;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    FILE* f = take_owner_and_mode(fd, like) ? fdopen(fd, text ? "w" : "wb") : nullptr;
    if (f == nullptr) {
        const int e = errno;
        close(fd);
        unlink_file(name);
        errno = e;
    }
    return f;
}

bool fsync_file(FILE* f) { return fsync(fileno(f)) == 0; }

bool truncate_file(FILE* f) {
    return std::fflush(f) == 0 && std::fseek(f, 0, SEEK_SET) == 0 && ftruncate(fileno(f), 0) == 0;
}

// So that the renames themselves survive a power cut.
void fsync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

bool hard_link(const std::string& from, const std::string& to) {
    // A rename that replaces `from` meanwhile can fail the link with ENOENT, though the
    // name was never missing: try again a few times before taking that for an answer.
    for (int tries = 0; tries < 4; ++tries) {
        if (link(from.c_str(), to.c_str()) == 0) return true;
        if (errno != ENOENT) return false;
    }
    return false;
}

bool rename_file(const std::string& from, const std::string& to, Failure& why) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    why = Failure{errno, ""};
    return false;
}

size_t read_bytes(FILE* f, void* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        got += std::fread(static_cast<char*>(buf) + got, 1, n - got, f);
        if (got == n || !std::ferror(f) || errno != EINTR) break;
        std::clearerr(f);
    }
    return got;
}

bool set_mode(const std::string& name, unsigned mode) { return chmod(name.c_str(), mode_t(mode)) == 0; }

struct HeldLock {
    int fd;
};

HeldLock* take_lock(const std::string& name, int wait_ms, FileKind& kind, Failure& why) {
    kind = FileKind::absent;
    // Read-only is enough for flock, so every user who may read the lock file may lock it.
    const int fd = open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = Failure{errno, ""};
        FileInfo there;
        if (lstat_file(name, there) && is_irregular(there)) kind = there.kind;
        return nullptr;
    }
    struct stat st;
    const bool looked = fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        why = Failure{looked ? EINVAL : errno, ""};
        if (looked) kind = kind_of(st.st_mode);
        close(fd);
        return nullptr;
    }
    // flock waits with no bound: ask without waiting, every 20 ms.
    for (int waited = 0;; waited += 20) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return new HeldLock{fd};
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms) break;
        const struct timespec step = {0, 20 * 1000000};
        nanosleep(&step, nullptr);
    }
    why = Failure{errno, ""};
    close(fd);
    return nullptr;
}

void release_lock(HeldLock* lock) {
    if (lock == nullptr) return;
    close(lock->fd);  // which lets the lock go
    delete lock;
}

void unlink_file(const std::string& name) { unlink(name.c_str()); }

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return names;
}

}  // namespace platform
