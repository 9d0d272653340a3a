#include "store/file_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

// A process's new files beside the file replaced are "<file>.<pid>.new" (the
// replacement) and "<file>.bak.<pid>.new" (the backup on its way to "<file>.bak"):
// names of its own, so two processes replacing one file never write into one new file.

namespace {

const char kNew[] = ".new";

// A file's folder and its name there.
struct Place {
    std::string folder, base;
};

Place place_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {".", path};
    return {path.substr(0, cut), path.substr(cut + 1)};
}

#ifdef _WIN32

unsigned long own_pid() { return GetCurrentProcessId(); }

bool alive(unsigned long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

// Process ids are multiples of four.
bool could_be_pid(unsigned long n) { return n != 0 && n % 4 == 0; }

// The common causes as the errno values that name them; any other in the system's words.
std::string last_error_reason() {
    const DWORD code = GetLastError();
    switch (code) {
        case ERROR_ACCESS_DENIED: return reason_of(EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return reason_of(ENOSPC);
        case ERROR_WRITE_PROTECT: return reason_of(EROFS);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return reason_of(ENOENT);
        default: break;
    }
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) --n;
    return n > 0 ? std::string(buf, n) : "error " + std::to_string(code);
}

bool may_write(const std::string& path) { return _access(path.c_str(), 2) == 0; }

// Links are left to the system: the file replaced is the one named.
bool follow_links(const std::string& path, std::string& target, int&) {
    target = path;
    return true;
}

int open_new(const std::string& name, bool text) {
    return _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY),
                 _S_IREAD | _S_IWRITE);
}

bool sync_to_disk(FILE* f) { return _commit(_fileno(f)) == 0; }

bool take_owner_and_mode(int, const struct stat*) { return true; }  // writable, as a file replaced is

void sync_folder(const std::string&) {}  // the moves are written through

bool hard_link(const std::string& from, const std::string& to) {
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr) != 0) return true;
    errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EPERM;
    return false;
}

bool move_into_place(const std::string& from, const std::string& to, std::string& reason) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason = last_error_reason();
    return false;
}

void remove_name(const std::string& name) { DeleteFileA(name.c_str()); }  // never a folder

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

#else

unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }

// A process of another user answers EPERM: it is alive.
bool alive(unsigned long pid) { return kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// No system gives process ids at or above Linux's highest limit of pid_max.
bool could_be_pid(unsigned long n) { return n != 0 && n < 4194304; }

bool may_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

// The file that `path` leads to through any symbolic links, there or not.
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
        const Place here = place_of(target);
        target = next[0] == '/' ? next : here.folder + "/" + next;
    }
}

int open_new(const std::string& name, bool) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool sync_to_disk(FILE* f) { return fsync(fileno(f)) == 0; }

// The owner first, since a change of owner may clear the set-id bits of the mode. Where
// the system refuses the owner, the file still takes the group when the user may give
// it, and else stays the user's own.
bool take_owner_and_mode(int fd, const struct stat* like) {
    if (like == nullptr) return true;
    const auto refused = [] { return errno == EPERM || errno == EINVAL; };
    if (fchown(fd, like->st_uid, like->st_gid) != 0 &&
        (!refused() || (fchown(fd, uid_t(-1), like->st_gid) != 0 && !refused())))
        return false;
    return fchmod(fd, like->st_mode & 07777) == 0;
}

// So that the renames themselves survive a power cut; a folder that cannot be synced
// changes nothing about which file is in place.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

bool hard_link(const std::string& from, const std::string& to) {
    return link(from.c_str(), to.c_str()) == 0;
}

bool move_into_place(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    reason = reason_of(errno);
    return false;
}

void remove_name(const std::string& name) { unlink(name.c_str()); }  // never a folder

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return names;
}

#endif

// A new file under `name`, never through a name that is there already (a symbolic
// link included), with the owner and mode of `like` when given (else as the umask has
// it).
FILE* create_new(const std::string& name, const struct stat* like, bool text) {
    const int fd = open_new(name, text);
    if (fd < 0) return nullptr;
    FILE* f = take_owner_and_mode(fd, like) ? fdopen(fd, text ? "w" : "wb") : nullptr;
    if (f == nullptr) {
        const int e = errno;
        close(fd);
        remove_name(name);
        errno = e;
    }
    return f;
}

enum class Made { ok, not_created, not_written };

// Creates `name`, fills it with `write` and syncs it; removes it again on failure, and
// then `error` is the errno value of the step that failed.
Made write_new(const std::string& name, const struct stat* like, bool text,
               const std::function<bool(FILE*)>& write, int& error) {
    FILE* f = create_new(name, like, text);
    if (f == nullptr) {
        error = errno;
        return Made::not_created;
    }
    errno = 0;
    bool ok = write(f);
    int e = errno;
    if (ok && (std::fflush(f) != 0 || !sync_to_disk(f))) {
        ok = false;
        e = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) return Made::ok;
    remove_name(name);
    error = e != 0 ? e : EIO;
    return Made::not_written;
}

bool copy_into(FILE* to, const std::string& from) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    char buf[1 << 16];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, to) == n;
    ok = ok && !std::ferror(in);
    const int e = errno;
    std::fclose(in);
    errno = e;
    return ok;
}

// A second name for the file at `path`, which goes on being there: a hard link where
// the file system has them, else a copy. Created exclusively, so `name` must be free.
Made second_name(const std::string& path, const struct stat& old, const std::string& name,
                 int& error) {
    if (hard_link(path, name)) return Made::ok;
    if (errno == EEXIST) {
        error = EEXIST;
        return Made::not_created;
    }
    return write_new(name, &old, false, [&path](FILE* f) { return copy_into(f, path); }, error);
}

// The file at `path` kept as `bak`, through a scratch name, as the rename replaces.
bool keep_as_bak(const std::string& path, const struct stat& old, const std::string& scratch,
                 const std::string& bak, std::string& reason) {
    int error = 0;
    if (second_name(path, old, scratch, error) != Made::ok) {
        reason = reason_of(error);
        return false;
    }
    const bool kept = move_into_place(scratch, bak, reason);
    // A rename between two links of one file (the backup is that file already) does
    // nothing and leaves the scratch name behind.
    remove_name(scratch);
    return kept;
}

std::string now_stamp() {
    const std::time_t t = std::time(nullptr);
    char buf[32];
    const std::tm* local = std::localtime(&t);
    if (local == nullptr || std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", local) == 0)
        return std::to_string(static_cast<long long>(t));
    return buf;
}

// The file at `path` kept as "<stem>.<date>-<time>.bak", or "-2", "-3"... before ".bak"
// where an export of the same second has that name already; nothing is replaced.
bool keep_under_own_name(const std::string& path, const struct stat& old,
                         const std::string& stem, std::string& kept, std::string& reason) {
    const std::string stamped = stem + "." + now_stamp();
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        const std::string name = stamped + (n > 1 ? "-" + std::to_string(n) : "") + ".bak";
        switch (second_name(path, old, name, error)) {
            case Made::ok:
                kept = name;
                return true;
            case Made::not_created:
                break;
            case Made::not_written:
                error = error == EEXIST ? EIO : error;
                break;
        }
    }
    reason = reason_of(error);
    return false;
}

// The number of "<base>.<n>.new" or "<base>.bak.<n>.new" as this program writes it (no
// sign, no leading zero), when it could be a process id; 0 for any other name.
unsigned long pid_of_new(const std::string& name, const std::string& base) {
    for (const std::string& before : {base + ".", base + ".bak."}) {
        const size_t tail = sizeof kNew - 1;
        if (name.size() <= before.size() + tail || name.compare(0, before.size(), before) != 0 ||
            name.compare(name.size() - tail, tail, kNew) != 0)
            continue;
        const std::string digits = name.substr(before.size(), name.size() - before.size() - tail);
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const unsigned long pid = std::stoul(digits);
        if (std::to_string(pid) == digits && could_be_pid(pid)) return pid;
    }
    return 0;
}

// New files of replacements that were killed: of no process alive, or of this one (a
// process id comes round again), which has none open now.
void remove_left_behind(const Place& p) {
    for (const std::string& name : names_in(p.folder)) {
        const unsigned long pid = pid_of_new(name, p.base);
        if (pid != 0 && (pid == own_pid() || !alive(pid))) remove_name(p.folder + "/" + name);
    }
}

bool fail(std::string& why, const std::string& step, const std::string& reason) {
    why = step + "（" + reason + "）";
    return false;
}

}  // namespace

std::string reason_of(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "没有权限";
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "磁盘空间不足";
        case EROFS: return "文件系统为只读";
        case EISDIR: return "该处有同名的文件夹";
        case ENOENT: return "文件或文件夹不存在";
        default: return std::strerror(error != 0 ? error : EIO);
    }
}

bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                         KeepOld keep, std::string& kept, std::string& why) {
    kept.clear();
    const std::string named = path;
    std::string target, reason;
    int error = 0;
    if (!follow_links(named, target, error)) return fail(why, "无法查看原文件", reason_of(error));
    const Place here = place_of(named), there = place_of(target);
    remove_left_behind(there);
    if (here.folder != there.folder || here.base != there.base) remove_left_behind(here);

    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) return fail(why, "无法查看原文件", reason_of(errno));
    if (replacing && !may_write(target)) return fail(why, "无权写入原文件", reason_of(errno));

    const std::string pid = std::to_string(own_pid());
    const std::string fresh = target + "." + pid + kNew;
    switch (write_new(fresh, replacing ? &old : nullptr, true, write, error)) {
        case Made::not_created:
            return fail(why, "无法创建新文件", reason_of(error));
        case Made::not_written:
            return fail(why, "无法写入新文件", reason_of(error));
        case Made::ok:
            break;
    }
    if (replacing) {
        const std::string bak = named + ".bak";
        const bool saved = keep == KeepOld::as_bak
                               ? keep_as_bak(target, old, bak + "." + pid + kNew, bak, reason)
                               : keep_under_own_name(target, old, named, kept, reason);
        if (!saved) {
            remove_name(fresh);
            return fail(why,
                        "无法保留原文件为" +
                            (keep == KeepOld::as_bak ? here.base + ".bak"
                                                     : here.base + ".年月日-时分秒.bak"),
                        reason);
        }
        if (keep == KeepOld::as_bak) kept = bak;
    }
    if (!move_into_place(fresh, target, reason)) {
        remove_name(fresh);
        if (keep == KeepOld::under_own_name && !kept.empty()) remove_name(kept);
        kept.clear();
        return fail(why, "无法替换原文件", reason);
    }
    sync_folder(there.folder);
    if (here.folder != there.folder) sync_folder(here.folder);
    return true;
}

bool empty_file(FILE* f) {
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
#ifdef _WIN32
    return _chsize(_fileno(f), 0) == 0;
#else
    return ftruncate(fileno(f), 0) == 0;
#endif
}
