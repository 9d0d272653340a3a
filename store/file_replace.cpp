#include "store/file_replace.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file_api.h"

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

using platform::FileInfo;
using platform::remove_name;

// The rename, with the reason of a failure.
bool move_into_place(const std::string& from, const std::string& to, std::string& reason) {
    platform::Failure why;
    if (platform::move_into_place(from, to, why)) return true;
    reason = why.words.empty() ? reason_of(why.error) : why.words;
    return false;
}

enum class Made { ok, not_created, not_written };

// Creates `name`, fills it with `write` and syncs it; `made` is then what it is. Removes
// it again on failure, and then `error` is the errno value of the step that failed.
Made write_new(const std::string& name, const FileInfo* like, bool text,
               const std::function<bool(FILE*)>& write, int& error, FileInfo* made = nullptr) {
    FILE* f = platform::create_new(name, like, text);
    if (f == nullptr) {
        error = errno;
        return Made::not_created;
    }
    errno = 0;
    bool ok = write(f);
    int e = errno;
    if (ok && (std::fflush(f) != 0 || !platform::sync_to_disk(f) ||
               (made != nullptr && !platform::look_at(f, *made)))) {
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

// The bytes of the file `old` as it was seen, from `from`: never more, and only from a
// regular file (`refused` when something else stands there now).
bool copy_into(FILE* to, const std::string& from, const FileInfo& old, bool& refused) {
    FileInfo seen;
    FILE* in = platform::open_to_read(from, false, seen);
    refused = in == nullptr && platform::is_irregular(seen);
    if (in == nullptr) return false;
    char buf[1 << 16];
    bool ok = true;
    uint64_t left = old.size;
    size_t n;
    while (ok && left > 0 &&
           (n = std::fread(buf, 1, left < sizeof buf ? size_t(left) : sizeof buf, in)) > 0) {
        ok = std::fwrite(buf, 1, n, to) == n;
        left -= n;
    }
    ok = ok && !std::ferror(in);
    if (ok && left > 0) errno = EIO;  // cut short since it was seen
    ok = ok && left == 0;
    const int e = errno;
    std::fclose(in);
    errno = e;
    return ok;
}

// A second name for the file at `path`, which goes on being there: a hard link where
// the file system has them, else a copy. Created exclusively, so `name` must be free:
// `made` is not_created only when it is taken. `reason` is why it failed.
bool second_name(const std::string& path, const FileInfo& old, const std::string& name,
                 Made& made, std::string& reason) {
    made = Made::ok;
    if (platform::hard_link(path, name)) return true;
    int error = errno;
    if (error == EEXIST) {
        made = Made::not_created;
    } else {
        bool refused = false;
        made = write_new(name, &old, false,
                         [&](FILE* f) { return copy_into(f, path, old, refused); }, error);
        if (made == Made::ok) return true;
        if (made == Made::not_created && error != EEXIST) made = Made::not_written;  // not worth another name
        if (refused) {
            reason = reason_not_regular(platform::FileKind::other);
            return false;
        }
    }
    reason = reason_of(error);
    return false;
}

// The file at `path` kept as `bak`, through a scratch name, as the rename replaces. A
// scratch name that an earlier attempt of this process could not remove (another user's
// file in a sticky folder) is that second name already when it is the same file.
bool keep_as_bak(const std::string& path, const FileInfo& old, const std::string& scratch,
                 const std::string& bak, std::string& reason) {
    FileInfo there, left;
    if (!platform::look_at_name(bak, there)) {
        reason = reason_of(errno);
        return false;
    }
    if (there.kind == platform::FileKind::other) {  // a link, a FIFO, a device: left alone
        reason = reason_not_regular(there.kind);
        return false;
    }
    Made made;
    if (!second_name(path, old, scratch, made, reason) &&
        !(made == Made::not_created && platform::look_at_name(scratch, left) &&
          same_file(left, old))) {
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
// where an export of the same second has that name already; nothing is replaced. `kept`
// is the name taken, or on failure the last one tried.
bool keep_under_own_name(const std::string& path, const FileInfo& old,
                         const std::string& stem, std::string& kept, std::string& reason) {
    const std::string stamped = stem + "." + now_stamp();
    for (int n = 1; n <= 100; ++n) {
        kept = stamped + (n > 1 ? "-" + std::to_string(n) : "") + ".bak";
        Made made;
        if (second_name(path, old, kept, made, reason)) return true;
        if (made != Made::not_created) return false;
    }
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
        if (std::to_string(pid) == digits && platform::could_be_pid(pid)) return pid;
    }
    return 0;
}

// New files of replacements that were killed: of no process alive, or of this one (a
// process id comes round again), which has none open now.
void remove_left_behind(const Place& p) {
    for (const std::string& name : platform::names_in(p.folder)) {
        const unsigned long pid = pid_of_new(name, p.base);
        if (pid != 0 && (pid == platform::own_pid() || !platform::process_alive(pid))) remove_name(p.folder + "/" + name);
    }
}

// A replacement that failed at `step` for `reason`: it kept nothing.
bool fail(Replacement& r, const std::string& step, const std::string& reason) {
    r.kept.clear();
    r.changed = false;
    r.why = step + "（" + reason + "）";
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

std::string reason_not_regular(platform::FileKind kind) {
    return kind == platform::FileKind::folder ? "该处是文件夹，不是普通文件" : "该处不是普通文件";
}

bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                         KeepOld keep, std::string& kept, std::string& why) {
    Replacement r;
    r.keep = keep;
    const bool done = replace_file_safely(path, write, r);
    kept = r.kept;
    why = r.why;
    return done;
}

bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                         Replacement& r) {
    r.kept.clear();
    r.changed = false;
    const std::string named = path;
    std::string target, reason;
    int error = 0;
    const Place here = place_of(named);
    if (!platform::follow_links(named, target, error))
        return fail(r, "无法查看原文件" + here.base, reason_of(error));
    const Place there = place_of(target);
    // The file as the user knows it: by its name here, or by its path where a link leads.
    const std::string shown = there.folder == here.folder ? there.base : target;
    remove_left_behind(there);
    if (here.folder != there.folder || here.base != there.base) remove_left_behind(here);

    FileInfo old;
    if (!platform::look_at(target, old)) return fail(r, "无法查看原文件" + shown, reason_of(errno));
    const bool replacing = old.kind != platform::FileKind::absent;
    if (replacing && old.kind != platform::FileKind::regular)
        return fail(r, "无法替换原文件" + shown, reason_not_regular(old.kind));
    if (replacing && !platform::may_write(target)) {
        const int e = errno;
        const bool refused = e == EACCES || e == EPERM || e == EROFS;
        return fail(r, (refused ? "无权写入原文件" : "无法查看原文件") + shown, reason_of(e));
    }
    KeepOld keep = r.keep;
    if (replacing && r.known != nullptr && !same_file(old, *r.known)) {
        keep = KeepOld::under_own_name;
        r.changed = true;
    }

    const std::string pid = std::to_string(platform::own_pid());
    const std::string fresh = target + "." + pid + kNew;
    const std::string fresh_shown = place_of(fresh).base;
    switch (write_new(fresh, replacing ? &old : nullptr, true, write, error, &r.written)) {
        case Made::not_created:
            return fail(r, "无法创建新文件" + fresh_shown, reason_of(error));
        case Made::not_written:
            return fail(r, "无法写入新文件" + fresh_shown, reason_of(error));
        case Made::ok:
            break;
    }
    if (replacing) {
        const std::string bak = named + ".bak";
        const bool saved = keep == KeepOld::as_bak
                               ? keep_as_bak(target, old, bak + "." + pid + kNew, bak, reason)
                               : keep_under_own_name(target, old, named, r.kept, reason);
        if (!saved) {
            remove_name(fresh);
            const std::string tried = keep == KeepOld::as_bak ? bak : r.kept;
            return fail(r, "无法保留原文件为" + place_of(tried).base, reason);
        }
        if (keep == KeepOld::as_bak) r.kept = bak;
    }
    if (!move_into_place(fresh, target, reason)) {
        remove_name(fresh);
        if (keep == KeepOld::under_own_name && !r.kept.empty()) remove_name(r.kept);
        return fail(r, "无法替换原文件" + shown, reason);
    }
    platform::sync_folder(there.folder);
    if (here.folder != there.folder) platform::sync_folder(here.folder);
    return true;
}

bool empty_file(FILE* f) { return platform::empty_file(f); }

bool write_new_file(const std::string& name, const FileInfo* like,
                    const std::function<bool(FILE*)>& write, int& error) {
    return write_new(name, like, true, write, error) == Made::ok;
}

std::string date_stamp() { return now_stamp(); }
