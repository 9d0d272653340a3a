/*
 * Each function runs one store operation, then reads the outcome that the store keeps of it
 * (last_load, last_export or last_import) and shows the matching box or row. A quiet load and an
 * import that was not refused show nothing more.
 */
#include "screens/archive_boxes.h"

#include "console/win32-API.h"
#include "screens/FrontEnd.h"
#include "store/DRAVO.h"

void load_archive(Node* root) {
    input(root, window_hash_progress);
    const LoadOutcome& got = last_load();
    // Only a load that hashed passwords drew the progress row, so only then is it blanked.
    if (got.hashed > 0) window_hash_progress_end(got.hashed);
    switch (got.kind) {
        case LoadOutcome::Kind::quiet: break;
        case LoadOutcome::Kind::refused: window_refused_read_save(got.reason); break;
        case LoadOutcome::Kind::unreadable: window_failed_read_save(got.count, got.reason); break;
        case LoadOutcome::Kind::stopped: window_failed_import_save(got.count, got.why); break;
    }
}

bool export_archive(Node* root) {
    const bool saved = output(root);
    const ExportOutcome& got = last_export();
    if (!got.saved)
        window_failed_export_save(got.why);
    else if (got.kept_told)
        window_kept_old_save(got.kept, got.because, got.note);
    // Gives output's own answer, not the outcome's saved flag.
    return saved;
}

void import_file(Node* root) {
    import_student(root);
    const ImportOutcome& got = last_import();
    if (!got.refused) return;
    // The import guard uses rows 7 to 9, so the reason goes on the row below them.
    go_to_x_y(34, 10);
    window_failed_import_file(got.reason);
}
