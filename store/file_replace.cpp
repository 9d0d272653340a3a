#include "store/file_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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

// A process's new files beside `path` are "<path>.<pid>.new" (the replacement) and
// "<path>.bak.<pid>.new" (the backup on its way to "<path>.bak"): names of its own, so
// two processes replacing one file never write into one new file.

namespace {

const char kNew[] = ".new";

std::string errno_text(int e) { return std::strerror(e != 0 ? e : EIO); }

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

std::string last_error_text() {
    const DWORD code = GetLastError();
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) --n;
    return n > 0 ? std::string(buf, n) : "error " + std::to_string(code);
}

bool may_write(const char* path) { return _access(path, 2) == 0; }

int open_new(const std::string& name, bool text) {
    return _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY),
                 _S_IREAD | _S_IWRITE);
}

bool sync_to_disk(FILE* f) { return _commit(_fileno(f)) == 0; }

bool take_mode(int, const struct stat*) { return true; }  // writable, as a file replaced is

void sync_folder(const std::string&) {}  // the moves are written through

bool hard_link(const char* from, const std::string& to) {
    return CreateHardLinkA(to.c_str(), from, nullptr) != 0;
}

bool move_into_place(const std::string& from, const std::string& to, std::string& system) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    system = last_error_text();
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

bool alive(unsigned long pid) { return kill(pid_t(pid), 0) == 0 || errno == EPERM; }

bool may_write(const char* path) { return access(path, W_OK) == 0; }

int open_new(const std::string& name, bool) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool sync_to_disk(FILE* f) { return fsync(fileno(f)) == 0; }

bool take_mode(int fd, const struct stat* like) {
    return like == nullptr || fchmod(fd, like->st_mode & 07777) == 0;
}

// So that the renames themselves survive a power cut; a folder that cannot be synced
// changes nothing about which archive is in place.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

bool hard_link(const char* from, const std::string& to) { return link(from, to.c_str()) == 0; }

bool move_into_place(const std::string& from, const std::string& to, std::string& system) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    system = errno_text(errno);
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
// link included), with the mode of `like` when given (else as the umask has it).
FILE* create_new(const std::string& name, const struct stat* like, bool text) {
    const int fd = open_new(name, text);
    if (fd < 0) return nullptr;
    FILE* f = take_mode(fd, like) ? fdopen(fd, text ? "w" : "wb") : nullptr;
    if (f == nullptr) {
        const int e = errno;
        close(fd);
        remove_name(name);
        errno = e;
    }
    return f;
}

enum class Made { ok, not_created, not_written };

// Creates `name`, fills it with `write` and syncs it; removes it again on failure.
Made write_new(const std::string& name, const struct stat* like, bool text,
               const std::function<bool(FILE*)>& write, std::string& system) {
    FILE* f = create_new(name, like, text);
    if (f == nullptr) {
        system = errno_text(errno);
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
    system = errno_text(e);
    return Made::not_written;
}

bool copy_into(FILE* to, const char* from) {
    FILE* in = std::fopen(from, "rb");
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

// The file at `path` goes on being there while it is also kept as `bak`: a hard link
// where the file system has them, a copy elsewhere.
bool keep_backup(const char* path, const struct stat& old, const std::string& scratch,
                 const std::string& bak, std::string& system) {
    if (!hard_link(path, scratch) &&
        write_new(scratch, &old, false, [path](FILE* f) { return copy_into(f, path); }, system) !=
            Made::ok)
        return false;
    const bool kept = move_into_place(scratch, bak, system);
    // A rename between two links of one file (the backup is that file already) does
    // nothing and leaves the scratch name behind.
    remove_name(scratch);
    return kept;
}

// "<base>.<pid>.new" or "<base>.bak.<pid>.new": the pid, or 0 for any other name.
unsigned long pid_of_new(const std::string& name, const std::string& base) {
    const size_t tail = sizeof kNew - 1;
    if (name.size() <= base.size() + 1 + tail || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.' || name.compare(name.size() - tail, tail, kNew) != 0)
        return 0;
    std::string pid = name.substr(base.size() + 1, name.size() - base.size() - 1 - tail);
    if (pid.compare(0, 4, "bak.") == 0) pid.erase(0, 4);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoul(pid);
}

// New files of replacements that were killed: of no process alive, or of this one (a
// process id comes round again), which has none open now.
void remove_left_behind(const std::string& folder, const std::string& base) {
    for (const std::string& name : names_in(folder)) {
        const unsigned long pid = pid_of_new(name, base);
        if (pid != 0 && (pid == own_pid() || !alive(pid))) remove_name(folder + "/" + name);
    }
}

bool fail(std::string& why, const std::string& step, const std::string& system) {
    why = step + "（" + system + "）";
    return false;
}

}  // namespace

bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                         std::string& why) {
    const std::string target = path;
    const size_t cut = target.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut);
    const std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
    remove_left_behind(folder, base);

    struct stat old;
    const bool replacing = ::stat(path, &old) == 0;
    if (replacing && !may_write(path)) return fail(why, "无权写入原文件", errno_text(errno));

    const std::string pid = std::to_string(own_pid());
    const std::string fresh = target + "." + pid + kNew;
    std::string system;
    switch (write_new(fresh, replacing ? &old : nullptr, true, write, system)) {
        case Made::not_created:
            return fail(why, "无法创建新文件", system);
        case Made::not_written:
            return fail(why, "无法写入新文件", system);
        case Made::ok:
            break;
    }
    const std::string backup = target + ".bak";
    if (replacing && !keep_backup(path, old, backup + "." + pid + kNew, backup, system)) {
        remove_name(fresh);
        return fail(why, "无法保留原文件为" + base + ".bak", system);
    }
    if (!move_into_place(fresh, target, system)) {
        remove_name(fresh);
        return fail(why, "无法替换原文件", system);
    }
    sync_folder(folder);
    return true;
}

bool empty_file(FILE* f) {
    if (std::fflush(f) != 0) return false;
    std::rewind(f);
#ifdef _WIN32
    return _chsize(_fileno(f), 0) == 0;
#else
    return ftruncate(fileno(f), 0) == 0;
#endif
}
