// The file system's calls that the store makes where the systems differ: one file per
// system behind this header (platform/posix/files.cpp, platform/windows/files.cpp).
// Paths are the program's narrow (GBK) strings. Unless a comment says otherwise, a call
// that fails answers false, -1 or null with errno set.
#ifndef PLATFORM_FILE_API_H
#define PLATFORM_FILE_API_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

enum class FileKind { absent, regular, folder, other };

// What stat, lstat or fstat found.
struct FileInfo {
    FileKind kind = FileKind::absent;
    unsigned mode = 0;  // the permission bits, set-id bits included
    unsigned long owner = 0, group = 0;
    // Which file (device, inode) in which state (size, mtime): a file that another writer
    // replaced or changed differs in one of these.
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0;
};

// Whether it is a folder or another non-regular file: what is neither read nor replaced.
inline bool is_irregular(const FileInfo& info) {
    return info.kind == FileKind::folder || info.kind == FileKind::other;
}

// Whether two stat results are one file (device, inode, kind) in one state (size, mtime).
inline bool same_file(const FileInfo& a, const FileInfo& b) {
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
}

// Opens the file at `path` (links followed) for reading, in text or binary mode, and
// answers it only when it is a regular file; the open waits for no writer, whatever
// stands there. Null when the open fails (errno set) or when something else stands there
// (then `info.kind` tells what); `info` is what was found.
FILE* open_to_read(const std::string& path, bool text, FileInfo& info);

// Why a call failed: an errno value, or, for a cause that the system names but errno
// has no value for, the system's own words (then `error` is 0).
struct Failure {
    int error = 0;
    std::string words;
};

// This process's id; whether a process of that id is running (one of another user
// counts); whether a number could be a process id at all.
unsigned long own_pid();
bool process_alive(unsigned long pid);
bool could_be_pid(unsigned long n);

// stat: what is at `path`, links followed. ENOENT is no failure: true, kind absent.
bool stat_file(const std::string& path, FileInfo& info);

// lstat: what is at `name` itself, a symbolic link being `other`; absent as for stat_file.
bool lstat_file(const std::string& name, FileInfo& info);

// fstat of the open file `f`.
bool fstat_file(FILE* f, FileInfo& info);

// access(W_OK): whether this user may write the file at `path`.
bool may_write(const std::string& path);

// The path that `path` leads to through its symbolic links (lstat and readlink at each
// hop), there or not. False when a readlink, or an lstat but for ENOENT, fails; `error`
// is its errno value, and a chain that does not end gives ELOOP. Where the system leaves
// links to itself, `target` is `path`.
bool follow_links(const std::string& path, std::string& target, int& error);

// Creates `name` with O_CREAT|O_EXCL (so never through a symbolic link), in text or
// binary mode, and opens it for writing; with the owner, group and
// mode of `like` as far as the system allows when given, else readable and writable by
// its owner alone. It is created with no permission that it will not keep (the umask may
// take more). Nothing is left at `name` when it fails.
FILE* create_exclusive(const std::string& name, const FileInfo* like, bool text);

// fsync of the file that `f` writes; flush `f` before.
bool fsync_file(FILE* f);

// fflush, ftruncate to 0 and rewind of `f`.
bool truncate_file(FILE* f);

// fsync of `folder`, so that its last renames and links are on the disk; nothing where
// the system needs none. A folder that cannot be synced is no failure.
void fsync_folder(const std::string& folder);

// A hard link `to` to the file at `from`; fails with EEXIST when `to` is taken.
bool hard_link(const std::string& from, const std::string& to);

// rename: `from` to `to`, atomically replacing a file there.
bool rename_file(const std::string& from, const std::string& to, Failure& why);

// Reads up to `n` bytes of `f` into `buf`, trying a read that a signal interrupted
// again. The count read: short only at the end of the file, or at a read error, which
// leaves ferror(f) set and errno telling.
size_t read_bytes(FILE* f, void* buf, size_t n);

// chmod of the file at `name` to `mode`.
bool set_mode(const std::string& name, unsigned mode);

// An exclusive lock on a lock file, held while this process keeps it: the system lets
// it go when the process ends, however it ends.
struct HeldLock;

// Opens the lock file `name`, creating it readable by all (0644) where it is missing,
// without following a link at the name and without waiting for any writer, and takes
// its lock, trying again for up to `wait_ms` milliseconds while another process holds
// it. Null on failure: `why` tells (EWOULDBLOCK when the lock stayed held), and
// `kind` is what stands there when that is no regular file.
HeldLock* take_lock(const std::string& name, int wait_ms, FileKind& kind, Failure& why);

// Lets the lock go and closes its file; null is no lock.
void release_lock(HeldLock* lock);

// unlink of the file `name`, never a folder; a failure is not reported.
void unlink_file(const std::string& name);

// readdir: the names in `folder` ("." and ".." among them where the system lists
// them); none when it cannot be opened.
std::vector<std::string> list_folder(const std::string& folder);

}  // namespace platform

#endif
