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

// What stands at a name (after its links) or behind an open file.
struct FileInfo {
    FileKind kind = FileKind::absent;
    unsigned mode = 0;  // the permission bits, set-id bits included
    unsigned long owner = 0, group = 0;
    // Which file it is, and which state of it: a file that another writer replaced or
    // changed differs in one of these.
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0;
};

// Whether something stands there that is no regular file: what is neither read nor
// replaced.
inline bool is_irregular(const FileInfo& info) {
    return info.kind == FileKind::folder || info.kind == FileKind::other;
}

// Whether two looks found one file in one state.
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

// What is at `path`, links followed. An absent file is no failure: true, kind absent.
bool look_at(const std::string& path, FileInfo& info);

// What is at `name` itself, a symbolic link being `other`; absent as for look_at.
bool look_at_name(const std::string& name, FileInfo& info);

// What the open file `f` is.
bool look_at(FILE* f, FileInfo& info);

// Whether this user may write the file at `path`.
bool may_write(const std::string& path);

// The file that `path` leads to through any symbolic links, there or not. False when a
// link cannot be read or a look fails; `error` is its errno value, and a chain that does
// not end gives ELOOP. Where the system leaves links to itself, `target` is `path`.
bool follow_links(const std::string& path, std::string& target, int& error);

// A new file under `name`, created exclusively and never through a name that is there
// already (a symbolic link included), in text or binary mode; with the owner, group and
// mode of `like` as far as the system allows when given, else readable and writable by
// its owner alone. It is created with no permission that it will not keep (the umask may
// take more). Nothing is left at `name` when it fails.
FILE* create_new(const std::string& name, const FileInfo* like, bool text);

// Puts what has been written to `f` on the disk.
bool sync_to_disk(FILE* f);

// Empties the file `f` writes and puts it back at its start.
bool empty_file(FILE* f);

// Puts the last renames in `folder` on the disk where the system needs that; a folder
// that cannot be synced is no failure.
void sync_folder(const std::string& folder);

// A second name `to` for the file at `from`; fails with EEXIST when `to` is taken.
bool hard_link(const std::string& from, const std::string& to);

// Renames `from` to `to`, replacing a file there.
bool move_into_place(const std::string& from, const std::string& to, Failure& why);

// Reads up to `n` bytes of `f` into `buf`, trying a read that a signal interrupted
// again. The count read: short only at the end of the file, or at a read error, which
// leaves ferror(f) set and errno telling.
size_t read_bytes(FILE* f, void* buf, size_t n);

// Gives the file at `name` the permission bits `mode`.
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

// Removes the file `name`, never a folder; a failure is not reported.
void remove_name(const std::string& name);

// The names in `folder` ("." and ".." among them where the system lists them); none
// when it cannot be read.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace platform

#endif
