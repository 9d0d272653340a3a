#include "store/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file_api.h"
#include "store/archive_numbers.h"

// A process's new files beside the file replaced are "<file>.<pid>.new" (the
// replacement) and "<file>.bak.<pid>.new" (the backup on its way to "<file>.bak"):
// names of its own, so two processes replacing one file never write into one new file.
// Where such a name is taken by a file that this process cannot remove (another user's,
// in a sticky folder), the next free one of "<pid>-2", "<pid>-3"... stands for "<pid>".
// Replacements of one file by several processes take turns under the lock of
// "<file>.lock", beside the file.

namespace {

const char kNew[] = ".new";

// A path's dirname and basename.
struct PathParts {
    std::string dir, base;
};

PathParts split_path(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {".", path};
    return {path.substr(0, cut), path.substr(cut + 1)};
}

using platform::FileInfo;
using platform::unlink_file;

// The rename, with the reason of a failure.
bool rename_file(const std::string& from, const std::string& to, std::string& reason) {
    platform::Failure why;
    if (platform::rename_file(from, to, why)) return true;
    reason = why.words.empty() ? reason_of(why.error) : why.words;
    return false;
}

// How far a create_exclusive and its write came.
enum class Created { ok, not_created, not_written };

// Creates `name`, fills it with `write` and syncs it; `written` is then its fstat. Removes
// it again on failure, and then `error` is the errno value of the step that failed.
Created write_new(const std::string& name, const FileInfo* like, bool text,
                  const std::function<bool(FILE*)>& write, int& error, FileInfo* written = nullptr) {
    FILE* f = platform::create_exclusive(name, like, text);
    if (f == nullptr) {
        error = errno;
        return Created::not_created;
    }
    errno = 0;
    bool ok = write(f);
    int e = errno;
    if (ok && (std::fflush(f) != 0 || !platform::fsync_file(f) ||
               (written != nullptr && !platform::fstat_file(f, *written)))) {
        ok = false;
        e = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) return Created::ok;
    unlink_file(name);
    error = e != 0 ? e : EIO;
    return Created::not_written;
}

// The bytes of the file `old` as it was seen, from `from`, as `rewrite` gives them, or
// unchanged: never more, and only from a regular file (`refused` when something else
// stands there now). A rewrite reads only that file in that state.
bool copy_into(FILE* to, const std::string& from, const FileInfo& old, const Rewrite& rewrite,
               bool& refused) {
    FileInfo seen;
    FILE* in = platform::open_to_read(from, false, seen);
    refused = in == nullptr && platform::is_irregular(seen);
    if (in == nullptr) return false;
    bool ok;
    if (!rewrite) {
        ok = copy_bytes(in, to, old.size);
    } else {
        errno = EIO;  // changed since it was seen
        ok = same_file(seen, old) && rewrite(in, to);
    }
    const int e = errno;
    std::fclose(in);
    errno = e;
    return ok;
}

// A hard link `name` to the file at `path`, else (no hard links there, or `rewrite`
// given) a copy of it created exclusively, which `rewrite` writes where given. False on
// failure with `reason` set; `made` is not_created only when `name` was taken.
bool link_or_copy(const std::string& path, const FileInfo& old, const std::string& name,
                  const Rewrite& rewrite, Created& made, std::string& reason) {
    made = Created::ok;
    int error = EPERM;
    if (!rewrite) {
        if (platform::hard_link(path, name)) return true;
        error = errno;
    }
    if (error == EEXIST) {
        made = Created::not_created;
    } else {
        bool refused = false;
        made = write_new(name, &old, false,
                         [&](FILE* f) { return copy_into(f, path, old, rewrite, refused); }, error);
        if (made == Created::ok) return true;
        if (made == Created::not_created && error != EEXIST) made = Created::not_written;  // not worth another name
        if (refused) {
            reason = reason_not_regular(platform::FileKind::other);
            return false;
        }
    }
    reason = reason_of(error);
    return false;
}

// "<stem>.<pid>.new", or for the nth try "<stem>.<pid>-<n>.new".
std::string new_name(const std::string& stem, int n) {
    return stem + "." + std::to_string(platform::own_pid()) + (n > 1 ? "-" + std::to_string(n) : "") + kNew;
}
constexpr int kNewNames = 100;

// link_or_copy under the first free name of this process's own beside `stem`: `name` is
// that name, or on failure the last one tried.
bool link_or_copy_fresh(const std::string& path, const FileInfo& old, const std::string& stem,
                        const Rewrite& rewrite, std::string& name, std::string& reason) {
    for (int n = 1; n <= kNewNames; ++n) {
        name = new_name(stem, n);
        Created made;
        if (link_or_copy(path, old, name, rewrite, made, reason)) return true;
        if (made != Created::not_created) return false;
    }
    return false;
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
        Created made;
        if (link_or_copy(path, old, kept, nullptr, made, reason)) return true;
        if (made != Created::not_created) return false;
    }
    return false;
}

// The number of "<base>.<n>.new" or "<base>.bak.<n>.new" as this program writes it (no
// sign, no leading zero; "<n>-<try>" as well), when it could be a process id; 0 for any
// other name.
unsigned long pid_of_new(const std::string& name, const std::string& base) {
    for (const std::string& before : {base + ".", base + ".bak."}) {
        const size_t tail = sizeof kNew - 1;
        if (name.size() <= before.size() + tail || name.compare(0, before.size(), before) != 0 ||
            name.compare(name.size() - tail, tail, kNew) != 0)
            continue;
        const std::string digits = name.substr(before.size(), name.size() - before.size() - tail);
        const size_t dash = std::min(digits.find('-'), digits.size());
        int64_t pid, nth;
        if (dash < digits.size() &&
            !archive_numbers::parse_count(digits.data() + dash + 1, digits.size() - dash - 1, 2, 999, nth))
            continue;
        if (archive_numbers::parse_count(digits.data(), dash, 1, 999999999, pid) &&
            platform::could_be_pid(static_cast<unsigned long>(pid)))
            return static_cast<unsigned long>(pid);
    }
    return 0;
}

// New files of replacements that were killed: of no process alive, or of this one (a
// process id comes round again), which has none open now.
void remove_left_behind(const PathParts& p) {
    for (const std::string& name : platform::list_folder(p.dir)) {
        const unsigned long pid = pid_of_new(name, p.base);
        if (pid != 0 && (pid == platform::own_pid() || !platform::process_alive(pid))) unlink_file(p.dir + "/" + name);
    }
}

// What a replacement tells, before it has kept anything.
void clear_outcome(Replacement& r) {
    r.kept.clear();
    r.changed = false;
    r.bak_refused.clear();
}

// A replacement that failed at `step` for `reason`: it kept nothing.
bool fail(Replacement& r, const std::string& step, const std::string& reason) {
    clear_outcome(r);
    r.why = step + "（" + reason + "）";
    return false;
}

// What stands at `path` may be replaced: a regular file this user may write, or none.
bool may_replace(const std::string& path, const std::string& shown, FileInfo& old, Replacement& r) {
    if (!platform::stat_file(path, old)) return fail(r, "无法查看原文件" + shown, reason_of(errno));
    if (old.kind == platform::FileKind::absent) return true;
    if (old.kind != platform::FileKind::regular)
        return fail(r, "无法替换原文件" + shown, reason_not_regular(old.kind));
    if (!platform::may_write(path)) {
        const int e = errno;
        const bool refused = e == EACCES || e == EPERM || e == EROFS;
        return fail(r, (refused ? "无权写入原文件" : "无法查看原文件") + shown, reason_of(e));
    }
    return true;
}

// Lets the lock go however the replacement ends.
struct LockHeld {
    platform::HeldLock* lock;
    ~LockHeld() { platform::release_lock(lock); }
};

}  // namespace

bool copy_bytes(FILE* from, FILE* to, uint64_t n) {
    char buf[1 << 16];
    bool ok = true;
    size_t got = 1;
    while (ok && n > 0 && got > 0) {
        got = platform::read_bytes(from, buf, n < sizeof buf ? size_t(n) : sizeof buf);
        ok = std::fwrite(buf, 1, got, to) == got;
        n -= got;
    }
    ok = ok && !std::ferror(from);
    if (ok && n > 0) errno = EIO;  // cut short since it was seen
    return ok && n == 0;
}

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
                         Replacement& r) {
    clear_outcome(r);
    const std::string named = path;
    std::string target, reason;
    int error = 0;
    const PathParts here = split_path(named);
    if (!platform::follow_links(named, target, error))
        return fail(r, "无法查看原文件" + here.base, reason_of(error));
    const PathParts there = split_path(target);
    // The file as the user knows it: by its name here, or by its path where a link leads.
    const std::string shown = there.dir == here.dir ? there.base : target;
    const std::string bak = named + ".bak";
    FileInfo old;
    if (!may_replace(target, shown, old, r)) return false;
    if (old.kind != platform::FileKind::absent && r.keep == KeepOld::as_bak) {
        FileInfo at_bak;
        if (!platform::lstat_file(bak, at_bak))
            return fail(r, "无法保留原文件为" + split_path(bak).base, reason_of(errno));
        if (at_bak.kind == platform::FileKind::other)  // a link, a FIFO, a device: left alone
            return fail(r, "无法保留原文件为" + split_path(bak).base, reason_not_regular(at_bak.kind));
        if (at_bak.kind == platform::FileKind::folder)
            return fail(r, "无法保留原文件为" + split_path(bak).base, reason_of(EISDIR));
    }

    // From here to the last rename, other replacements of the file wait; what stands
    // there is looked at again, as it may have been replaced meanwhile.
    const std::string lock_name = target + ".lock";
    platform::FileKind lock_kind;
    platform::Failure lock_why;
    const LockHeld held{platform::take_lock(lock_name, r.lock_wait_ms, lock_kind, lock_why)};
    if (held.lock == nullptr) {
        const bool irregular = lock_kind == platform::FileKind::folder || lock_kind == platform::FileKind::other;
        return fail(r, "无法锁定文件" + split_path(lock_name).base,
                    irregular                          ? reason_not_regular(lock_kind)
                    : lock_why.error == EWOULDBLOCK ? std::string("另一个程序正在导出，请稍后再试")
                    : lock_why.words.empty()           ? reason_of(lock_why.error)
                                                       : lock_why.words);
    }
    remove_left_behind(there);
    if (here.dir != there.dir || here.base != there.base) remove_left_behind(here);
    if (!may_replace(target, shown, old, r)) return false;
    const bool replacing = old.kind != platform::FileKind::absent;
    KeepOld keep = r.keep;
    if (replacing && r.known != nullptr && !same_file(old, *r.known)) {
        keep = KeepOld::under_own_name;
        r.changed = true;
    }

    std::string fresh;
    Created made = Created::not_created;
    for (int n = 1; n <= kNewNames && made == Created::not_created; ++n) {
        fresh = new_name(target, n);
        made = write_new(fresh, replacing ? &old : nullptr, true, write, error, &r.written);
        if (made == Created::not_created && error != EEXIST) break;
    }
    const std::string fresh_shown = split_path(fresh).base;
    if (made == Created::not_created) return fail(r, "无法创建新文件" + fresh_shown, reason_of(error));
    if (made == Created::not_written) return fail(r, "无法写入新文件" + fresh_shown, reason_of(error));

    // The old file gets its second name first, and takes the backup's name only once the
    // new file is in place: so a failed rename leaves the backup as it was.
    std::string scratch;
    if (replacing) {
        const bool saved = keep == KeepOld::as_bak
                               ? link_or_copy_fresh(target, old, bak, r.rewrite_kept, scratch, reason)
                               : keep_under_own_name(target, old, named, r.kept, reason);
        if (!saved) {
            unlink_file(fresh);
            return fail(r, "无法保留原文件为" + split_path(keep == KeepOld::as_bak ? bak : r.kept).base, reason);
        }
    }
    if (!rename_file(fresh, target, reason)) {
        unlink_file(fresh);
        unlink_file(keep == KeepOld::as_bak ? scratch : r.kept);
        return fail(r, "无法替换原文件" + shown, reason);
    }
    if (replacing && keep == KeepOld::as_bak) {
        std::string refused;
        if (rename_file(scratch, bak, refused)) {
            r.kept = bak;
        } else if (keep_under_own_name(scratch, old, named, r.kept, reason)) {
            // The new file is in place: the old one is kept where no replacement takes it.
            r.bak_refused = refused;
        } else {
            r.kept = scratch;
            r.bak_refused = refused;
        }
        // A rename between two links of one file (the backup is that file already) does
        // nothing and leaves the scratch name behind.
        if (r.kept != scratch) unlink_file(scratch);
    }
    if (replacing && r.kept_mode != 0 && !r.kept.empty()) r.kept_mode_taken = platform::set_mode(r.kept, r.kept_mode);
    platform::fsync_folder(there.dir);
    if (here.dir != there.dir) platform::fsync_folder(here.dir);
    return true;
}

bool truncate_file(FILE* f) { return platform::truncate_file(f); }

bool write_new_file(const std::string& name, const FileInfo* like,
                    const std::function<bool(FILE*)>& write, int& error) {
    return write_new(name, like, true, write, error) == Created::ok;
}

std::string date_stamp() { return now_stamp(); }
