// The card store: the card tree, the archive and import files, the queries and the
// login check.
#ifndef DRAVO_H
#define DRAVO_H

#include <cstdio>
#include <string>

#include "store/Class.h"

// Card tree (a treap under the sentinel node).
void add(Node& root, Node& node);
void rotate(Node& node);
Node* find(Node& root, int id);
void delete_all(Node* root);

// Archive file. A load that stops early and a save that fails tell the user; output
// answers false then.
bool output(Node* root);
// The register under `root` in the archive's format to `f`; false when a write failed.
bool write_archive(FILE* f, Node* root);
void out_all(Node* root);
void input(Node* root);

// Import file.
void import_student(Node* root);

// Queries and login check.
void find_indoor(Node* root, int& num);
void find_date_transaction(Block* now, int begin, int end, int& num);
void find_site_transaction(Block* now, std::string site, int& num);
// Its copy of the typed password is wiped before it answers.
bool verify_login(Node* root, std::string id_, std::string password_, Student& student_);

#endif
