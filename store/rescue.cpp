/*
 * Writes the register to a rescue file beside the archive when it holds unsaved changes, and
 * counts the rescue files already there. write_rescue writes the whole archive under a scratch
 * name of this process, copying the archive's mode when one exists. It then hard-links that file
 * to a stamped name, trying numbered suffixes while the name is taken, and removes the scratch
 * name in every case. find_rescue_files lists the data folder, keeps only names rescue_name
 * accepts that are regular files, and picks the newest by stamp, then by suffix.
 */
#include "store/rescue.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/console_api.h"
#include "platform/file_api.h"
#include "store/DRAVO.h"
#include "store/archive_numbers.h"
#include "store/file_replace.h"
#include "store/register_dirty.h"

namespace {

const char kRescue[] = ".rescue";
const int kMaxSuffix = 100;

std::string archive_base() {
    const std::string path = platform::save_path;
    // find_last_of gives npos when the path has no separator, and npos + 1 wraps to 0, so "x.txt"
    // is its own base while "d/x.txt" gives "x.txt".
    return path.substr(path.find_last_of("/\\") + 1);
}

// The stamp and the suffix of a rescue file's name in the data folder, as this program
// writes them: "<base>.<8 digits>-<6 digits>[-<n>].rescue"; false for any other name.
bool rescue_name(const std::string& name, std::string& stamp, int& n) {
    const std::string before = archive_base() + ".";
    // tail is 7, the length of ".rescue" without its NUL; a stamp is 15 bytes, 8 digits, a '-' and
    // 6 digits.
    const size_t tail = sizeof kRescue - 1, stamp_size = 15;
    if (name.size() < before.size() + stamp_size + tail || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - tail, tail, kRescue) != 0)
        return false;
    stamp = name.substr(before.size(), stamp_size);
    for (size_t i = 0; i < stamp_size; ++i)
        if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return false;
    const std::string rest = name.substr(before.size() + stamp_size, name.size() - before.size() - stamp_size - tail);
    n = 1;
    if (rest.empty()) return true;
    int64_t nth;
    // Whatever lies between the stamp and ".rescue" must be '-' and a count that parse_count
    // accepts between 1 and 999; anything else rejects the name.
    if (rest[0] != '-' || !archive_numbers::parse_count(rest.data() + 1, rest.size() - 1, 1, 999, nth))
        return false;
    n = int(nth);
    return true;
}

Rescue failed(const std::string& why, int error) {
    Rescue r;
    r.outcome = Rescue::Outcome::failed;
    r.why = why + "（" + reason_of(error) + "）";
    r.error = error;
    return r;
}

}  // namespace

Rescue write_rescue(Node* root) {
    // Rescue{} has outcome nothing_new, so a clean register or a null root writes nothing at all.
    if (root == nullptr || !register_dirty()) return Rescue{};
    const std::string archive = platform::save_path;
    platform::FileInfo old;
    const bool like_old = platform::stat_file(archive, old) && old.kind == platform::FileKind::regular;
    // This process's scratch name: one of a process with this id is a dead one's leftover.
    const std::string scratch = archive + "." + std::to_string(platform::own_pid()) + ".new";
    platform::unlink_file(scratch);
    int error = 0;
    if (!write_new_file(scratch, like_old ? &old : nullptr,
                        [root](FILE* f) { return write_archive(f, root); }, error))
        return failed("无法写入救援文件", error);
    // A hard link takes a name only where none stands: nothing there is ever replaced.
    const std::string stamped = archive + "." + date_stamp();
    Rescue r;
    // A taken name fails with EEXIST and moves on: "<stamp>.rescue", then "<stamp>-2.rescue" and
    // so on. Any other error, or a hundredth taken name, ends the loop as a failure.
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string name = stamped + (n > 1 ? "-" + std::to_string(n) : "") + kRescue;
        if (platform::hard_link(scratch, name)) {
            r.outcome = Rescue::Outcome::written;
            r.name = name;
            break;
        }
        if (errno != EEXIST || n == kMaxSuffix) {
            r = failed("无法命名救援文件", errno);
            break;
        }
    }
    // This runs whether or not the link was made; after a link the stamped name still holds the
    // data, and after a failure nothing is left.
    platform::unlink_file(scratch);
    platform::fsync_folder(platform::data_dir);
    return r;
}

RescueFiles find_rescue_files() {
    RescueFiles found;
    std::pair<std::string, int> newest;
    for (const std::string& name : platform::list_folder(platform::data_dir)) {
        std::pair<std::string, int> at;
        if (!rescue_name(name, at.first, at.second)) continue;
        platform::FileInfo info;
        if (!platform::lstat_file(std::string(platform::data_dir) + "/" + name, info) ||
            info.kind != platform::FileKind::regular)
            continue;
        // The stamp's digits are fixed-width, so comparing the strings follows time order; at
        // equal stamps the larger suffix wins, so suffix 3 beats suffix 2. The post-increment lets
        // the first match win without comparing it against the empty pair.
        if (found.count++ == 0 || at > newest) {
            newest = at;
            found.newest = name;
        }
    }
    if (found.count > 0) {
        const std::string archive = platform::save_path;
        // The directory part of save_path is put in front of the bare name; for "d/x.txt" with
        // base "x.txt", that part is "d/".
        found.newest = archive.substr(0, archive.size() - archive_base().size()) + found.newest;
    }
    return found;
}
