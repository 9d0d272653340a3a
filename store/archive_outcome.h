// What the archive's load and export and the import's open gave, for the screens to tell.
#ifndef STORE_ARCHIVE_OUTCOME_H
#define STORE_ARCHIVE_OUTCOME_H

#include <cstddef>
#include <string>

// Why a save kept the archive it replaced under a name of its own: it was not loaded
// this run, not loaded whole, or it changed on disk since it was loaded or last saved;
// or the rename to the backup's name failed once the new archive was in place.
enum class KeptBecause { not_loaded, loaded_in_part, changed_since_load, changed_since_export, bak_refused };

// What else the box of a kept archive says: why the rename to the backup's name failed,
// and that the copy kept holds passwords in clear (made its owner's alone, or not).
struct KeptNote {
    std::string bak_refused;
    bool clear_passwords = false, owner_only = false;
};

// Why a load stopped before the end: a spoiled card, a text or token longer than any
// the archive holds, or an archive that another writer changed while it was read.
enum class LoadStop { spoiled, too_long, changed };

// A load: whole or not tried (`quiet`); refused, the name holding no regular file; not
// readable after `count` whole cards; or stopped after `count` whole cards, for `why`.
// `hashed` counts the plain passwords it gave their tokens.
struct LoadOutcome {
    enum class Kind { quiet, refused, unreadable, stopped };
    Kind kind = Kind::quiet;
    int count = 0;
    std::string reason;  // refused, unreadable
    LoadStop why = LoadStop::spoiled;
    std::size_t hashed = 0;
};

// An export: saved or not (`why` names the failed step and its reason); a saved one that
// kept the archive it replaced under a name of its own has `kept_told`, the copy's name,
// why and what else its box says.
struct ExportOutcome {
    bool saved = true;
    std::string why;
    bool kept_told = false;
    std::string kept;
    KeptBecause because = KeptBecause::not_loaded;
    KeptNote note;
};

// An import whose file was refused, the name holding no regular file, for `reason`.
// A file that cannot be opened otherwise is not reported.
struct ImportOutcome {
    bool refused = false;
    std::string reason;
};

#endif
