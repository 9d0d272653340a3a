// The card store: the card tree, the archive and import files, the queries and the
// login check.
#ifndef DRAVO_H
#define DRAVO_H

#include <cstdio>
#include <string>

#include "store/Class.h"
#include "store/archive_outcome.h"
#include "store/card_passwords.h"

// Card tree (a treap under the sentinel node).
void add(Node& root, Node& node);
void rotate(Node& node);
Node* find(Node& root, int id);
void delete_all(Node* root);

// Archive file. output answers false when the save failed; what each of output and
// input did, for the user to be told, is read after it from last_export and last_load.
// input(root, progress) tells the hashing of the archive's plain passwords as it goes.
bool output(Node* root);
const ExportOutcome& last_export();
// The register under `root` in the archive's format to `f`; false when a write failed.
bool write_archive(FILE* f, Node* root);
void out_all(Node* root);
void input(Node* root);
void input(Node* root, const PasswordProgress& progress);
const LoadOutcome& last_load();

// Import file.
void import_student(Node* root);
// What import_student did with the file itself, read after it.
const ImportOutcome& last_import();

// Queries and login check.
void find_indoor(Node* root, int& num);
void find_date_transaction(Block* now, int begin, int end, int& num);
void find_site_transaction(Block* now, std::string site, int& num);
// Its copy of the typed password is wiped before it answers.
bool verify_login(Node* root, std::string id_, std::string password_, Student& student_);

#endif
