// Whether the register holds anything that no archive on disk holds: a change since the
// last load or the last export, or cards never written.
#ifndef STORE_REGISTER_DIRTY_H
#define STORE_REGISTER_DIRTY_H

// Every change of a card or a record marks it (safe from several threads at once).
void mark_register_dirty();
// The register is what an archive on disk holds: just loaded, or just exported.
void mark_register_clean();
bool register_dirty();

#endif
