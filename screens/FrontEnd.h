// Field validators and converters, message panels and file guards.
#ifndef FRONTEND_H
#define FRONTEND_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/Class.h"
#include "store/archive_outcome.h"

// Validators and converters of typed fields.
bool is_id(std::string text);
bool is_num(std::string text);
bool is_money(std::string text);
bool is_date(std::string text);
int change_id(std::string text);
int64_t change_num(std::string text);
double change_money(std::string text);
int change_date(std::string text);

// Message panels: each prints its text at the cursor and ends the line.
void window_show_nofind();
void window_sucess_add();
void window_failed_add();
void window_failed_activation();
void window_sucess_activation();
void window_failed_setpassword();
void window_sucess_setpassword();
void window_please_activation();
void window_please_setpassword();
void window_sucess_changepassword();
void window_failed_frozen();
void window_sucess_frozen();
void window_failed_unfrozen();
void window_sucess_unfrozen();
void window_failed_reissue();
void window_sucess_reissue();
void window_please_unfrozen();
void window_scrap_card();
void window_failed_in();
void window_sucess_in();
void window_failed_out();
void window_sucess_out();
void window_statistics_indoor();
void window_running_low();
void window_failed_transaction();
void window_sucess_transaction();
void window_show_find(Node* node);
void window_sucess_import(int count);
void window_failed_import(int count);
void window_failed_import_exist(int count);
// The import file was not read, for `reason`.
void window_failed_import_file(const std::string& reason);
// Line `count` of the import file could not be read, for `reason`: neither it nor any
// after it was imported. Short enough for a reason of the system's own words beside it.
void window_failed_import_read(int count, const std::string& reason);
void window_show_num(int num);

// Message boxes of the archive: a load that stopped after `count` whole cards, for
// `why`, or at an archive that could not be read for `reason`; a save that failed for
// the reason given; a save that kept the archive it replaced as `name`.
void window_failed_import_save(int count, LoadStop why);
void window_failed_read_save(int count, const std::string& reason);
// The archive's name holds no regular file, for `reason`: nothing is read, and no
// export replaces it.
void window_refused_read_save(const std::string& reason);
void window_failed_export_save(const std::string& why);
void window_kept_old_save(const std::string& name, KeptBecause because, const KeptNote& note = {});

// The box at start while rescue files stand beside the archive: the newest one's path, how
// many there are, and how to load one.
void window_rescue_files(int count, const std::string& newest);

// File guards: true when the file exists and is accessible. The last row says whether it
// is a regular file, which alone the readers read.
bool window_import_student();
bool window_import_save();

// The archive guard's progress row, under its rows, while a load hashes the archive's
// plain-text passwords: what it counts and "done/total", on the screen at once; then the
// row gone again.
void window_hash_progress(std::size_t done, std::size_t total);
void window_hash_progress_end(std::size_t total);

#endif
