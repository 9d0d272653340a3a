// Queries over the register and the login check. The walks iterate: a list or a tree
// of any length must not run out of call stack.
#include <string>
#include <vector>

#include "console/win32-API.h"
#include "platform/crypto_api.h"
#include "screens/FrontEnd.h"
#include "store/DRAVO.h"
#include "store/password_hash.h"

void find_indoor(Node* root, int& num) {
    std::vector<Node*> todo;  // preorder: a node, its left subtree, its right subtree
    if (root != nullptr) todo.push_back(root);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (n->card.get_indoor()) {
            ++num;
            n->card.show();
        }
        if (n->rson != nullptr) todo.push_back(n->rson);
        if (n->lson != nullptr) todo.push_back(n->lson);
    }
}

namespace {

// Every match is counted; only those whose row is on the screen are printed, so a long
// result never runs on past the last row.
void show_row(const Block& b, int& num) {
    ++num;
    if (11 + num > ROW) return;
    go_to_x_y(20, 11 + num);
    b.show();
}

}  // namespace

void find_date_transaction(Block* now, int begin, int end, int& num) {
    for (; now != nullptr; now = now->next) {
        const int date = now->get_date();
        if (begin <= date && date <= end) show_row(*now, num);
    }
}

void find_site_transaction(Block* now, std::string site, int& num) {
    for (; now != nullptr; now = now->next)
        if (now->get_site() == site) show_row(*now, num);
}

bool verify_login(Node* root, std::string id_, std::string password_, Student& student_) {
    const platform::WipeAtEnd wipe_typed(password_);
    if (root == nullptr || !is_id(id_)) return false;
    Node* node = find(*root, change_id(id_));
    if (node == nullptr) {
        password_hash::match_none(password_);  // as long as a wrong password takes
        return false;
    }
    const std::string stored = node->card.get_password();
    if (!password_hash::matches(stored, password_)) return false;
    if (password_hash::is_outdated(stored)) node->card.change_password(password_);
    const Student& s = node->card.get_student();
    student_.change_name(s.get_name());
    student_.change_college(s.get_college());
    student_.change_major(s.get_major());
    student_.change_class_num(s.get_class_num());
    student_.change_id(s.get_id());
    return true;
}
