// Replacing a file so that at every moment it is whole, old or new.
#ifndef FILE_REPLACE_H
#define FILE_REPLACE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/file_api.h"

// Where the file replaced is kept: as `path` + ".bak", which the next replacement
// replaces in turn, or under a name of its own, "<path>.<yyyymmdd>-<hhmmss>.bak", that
// no replacement ever takes again.
enum class KeepOld { as_bak, under_own_name };

// Writes a new file beside `path` with `write` (created exclusively, under a name of
// this process's own, with the owner, group and mode of the file it replaces as far as
// the system allows), syncs it, keeps the file it replaces as `r.keep` says (`kept`
// names the copy, "" when there was no file) and renames the new one into place. Where
// `path` is a symbolic link, the file it leads to is replaced and the link stays. New
// files that a killed replacement left behind are removed first. A file the user may
// not write is not replaced. On any failure `path` is left as it was and `why` names
// the step and its reason.
//
// Only a regular file is replaced: anything else at `path` (after its links) fails the
// replacement before any file is made. Where `known` is given and the file at `path` is
// not that file in that state, it is kept under a name of its own whatever `keep` says,
// and `changed` tells.
//
// Replacements of one file take turns: each holds the lock of "<file>.lock" (beside
// the file a link leads to) from its look at the file to its last rename, waiting at
// most `lock_wait_ms` for it; a lock not had fails the replacement. The file kept as
// `.bak` takes that name only once the new file is in place: where that rename fails,
// it is kept under a name of its own instead, and `bak_refused` says why.
//
// Where `rewrite_kept` is given, the copy kept as `.bak` of a file that is `known` is
// not the old file itself but a new file that `rewrite_kept` writes (false on failure,
// errno set) from the old file's bytes. Where `kept_mode` is not 0, the copy kept takes
// that mode once the new file is in place, and `kept_mode_taken` tells.
using Rewrite = std::function<bool(FILE* from, FILE* to)>;
struct Replacement {
    KeepOld keep = KeepOld::as_bak;
    const platform::FileInfo* known = nullptr;
    Rewrite rewrite_kept;
    unsigned kept_mode = 0;
    int lock_wait_ms = 5000;
    std::string kept, why, bak_refused;
    bool changed = false, kept_mode_taken = false;
    platform::FileInfo written;  // the new file, once it is in place
};
bool replace_file_safely(const char* path, const std::function<bool(FILE*)>& write,
                         Replacement& r);

// Copies exactly `n` bytes from `from` to `to`; false when a read or a write fails, or
// when `from` ends before (then errno is EIO).
bool copy_bytes(FILE* from, FILE* to, uint64_t n);

// A new file `name` filled by `write`: created exclusively with the owner, group and mode
// of `like` as far as the system allows (without it, readable and writable by its owner
// alone), then synced. On failure nothing is left at `name` and `error` is the errno value
// of the step that failed.
bool write_new_file(const std::string& name, const platform::FileInfo* like,
                    const std::function<bool(FILE*)>& write, int& error);

// The local date and time now as "<yyyymmdd>-<hhmmss>", for a dated name.
std::string date_stamp();

// Empties a file that `write` is writing, so that it starts again from the beginning.
bool truncate_file(FILE* f);

// Why a call failed with this errno value: the common causes in Chinese, any other in
// the system's own words.
std::string reason_of(int error);

// Why what stands at a name, which is no regular file (of this kind), is neither read
// nor replaced.
std::string reason_not_regular(platform::FileKind kind);

#endif
