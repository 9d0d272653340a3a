// The file system's calls of the store, on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_api.h"

namespace platform {

namespace {

// The common causes as the errno values that name them; any other in the system's words.
Failure last_failure() {
    const DWORD code = GetLastError();
    switch (code) {
        case ERROR_ACCESS_DENIED: return {EACCES, ""};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return {ENOSPC, ""};
        case ERROR_WRITE_PROTECT: return {EROFS, ""};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return {ENOENT, ""};
        default: break;
    }
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) --n;
    return {0, n > 0 ? std::string(buf, n) : "error " + std::to_string(code)};
}

}  // namespace

unsigned long own_pid() { return GetCurrentProcessId(); }

bool process_alive(unsigned long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

// Process ids are multiples of four.
bool could_be_pid(unsigned long n) { return n != 0 && n % 4 == 0; }

namespace {

// The volume, the file's index on it, its size and its last write (100 ns steps).
void take_identity(HANDLE h, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle(h, &about)) return;
    info.device = about.dwVolumeSerialNumber;
    info.inode = (uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    info.size = (uint64_t(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    info.modified_ns =
        int64_t((uint64_t(about.ftLastWriteTime.dwHighDateTime) << 32) |
                about.ftLastWriteTime.dwLowDateTime) * 100;
}

// The kind, mode and size of what a stat call found.
void take(const struct _stat64& st, FileInfo& info) {
    info.kind = (st.st_mode & _S_IFMT) == _S_IFREG   ? FileKind::regular
                : (st.st_mode & _S_IFMT) == _S_IFDIR ? FileKind::folder
                                                     : FileKind::other;
    info.mode = unsigned(st.st_mode & 07777);
    info.size = uint64_t(st.st_size);
}

}  // namespace

bool stat_file(const std::string& path, FileInfo& info) {
    info = FileInfo{};
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return errno == ENOENT;
    take(st, info);
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        take_identity(h, info);
        CloseHandle(h);
    }
    return true;
}

// Links are left to the system, as everywhere on Windows.
bool lstat_file(const std::string& name, FileInfo& info) { return stat_file(name, info); }

bool fstat_file(FILE* f, FileInfo& info) {
    info = FileInfo{};
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0) return false;
    take(st, info);
    take_identity(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), info);
    return true;
}

// A named pipe or a device cannot stand at a path of the program's own, but a link may
// lead to one: the file behind the handle must be on a disk.
FILE* open_to_read(const std::string& path, bool text, FileInfo& info) {
    info = FileInfo{};
    const int fd = _open(path.c_str(), _O_RDONLY | _O_NOINHERIT | (text ? _O_TEXT : _O_BINARY));
    if (fd < 0) {
        const int e = errno;
        stat_file(path, info);
        errno = e;
        return nullptr;
    }
    FILE* f = nullptr;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    struct _stat64 st;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        info.kind = FileKind::other;
    } else if (_fstat64(fd, &st) == 0) {
        take(st, info);
        take_identity(h, info);
        if (info.kind == FileKind::regular) f = _fdopen(fd, text ? "r" : "rb");
    }
    if (f == nullptr) {
        const int e = errno;
        _close(fd);
        errno = e;
    }
    return f;
}

bool may_write(const std::string& path) { return _access(path.c_str(), 2) == 0; }

// Links are left to the system: the file replaced is the one named.
bool follow_links(const std::string& path, std::string& target, int&) {
    target = path;
    return true;
}

// Writable, as a file replaced is: `like` adds nothing.
FILE* create_exclusive(const std::string& name, const FileInfo*, bool text) {
    const int fd = _open(name.c_str(),
                         _O_WRONLY | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY),
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* f = _fdopen(fd, text ? "w" : "wb");
    if (f == nullptr) {
        const int e = errno;
        _close(fd);
        unlink_file(name);
        errno = e;
    }
    return f;
}

bool fsync_file(FILE* f) { return _commit(_fileno(f)) == 0; }

bool truncate_file(FILE* f) {
    return std::fflush(f) == 0 && std::fseek(f, 0, SEEK_SET) == 0 && _chsize(_fileno(f), 0) == 0;
}

void fsync_folder(const std::string&) {}  // the moves are written through

bool hard_link(const std::string& from, const std::string& to) {
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr) != 0) return true;
    errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EPERM;
    return false;
}

bool rename_file(const std::string& from, const std::string& to, Failure& why) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = last_failure();
    return false;
}

size_t read_bytes(FILE* f, void* buf, size_t n) { return std::fread(buf, 1, n, f); }

// Windows knows only whether the owner may write.
bool set_mode(const std::string& name, unsigned mode) {
    return _chmod(name.c_str(), (mode & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD) == 0;
}

struct HeldLock {
    HANDLE h;
};

HeldLock* take_lock(const std::string& name, int wait_ms, FileKind& kind, Failure& why) {
    kind = FileKind::absent;
    // The link itself, never what it leads to.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = last_failure();
        const DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::other;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION about;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &about) ||
        (about.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        kind = FileKind::other;
        why = Failure{EINVAL, ""};
        CloseHandle(h);
        return nullptr;
    }
    for (int waited = 0;; waited += 20) {
        OVERLAPPED at = {};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return new HeldLock{h};
        if (GetLastError() != ERROR_LOCK_VIOLATION || waited >= wait_ms) break;
        ::Sleep(20);
    }
    why = GetLastError() == ERROR_LOCK_VIOLATION ? Failure{EWOULDBLOCK, ""} : last_failure();
    CloseHandle(h);
    return nullptr;
}

void release_lock(HeldLock* lock) {
    if (lock == nullptr) return;
    CloseHandle(lock->h);  // which lets the lock go
    delete lock;
}

void unlink_file(const std::string& name) { DeleteFileA(name.c_str()); }

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

}  // namespace platform
