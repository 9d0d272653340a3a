/*
 * Builds registers for tests: a sentinel node heads the card tree, cards join it through add(),
 * and records go on the head of a card's consume or recharge list. Other helpers read back those
 * lists, the tree, and the bytes a console treats as controls. Password tokens use a fixed salt,
 * so the same password and iteration count always give the same token.
 */
#include "support/cards.h"

#include <gtest/gtest.h>

#include "platform/crypto_api.h"
#include "store/DRAVO.h"
#include "store/password_token.h"

namespace test {

Node* make_sentinel() {
    Node* s = new Node();
    s->card.change_value(0);
    return s;
}

Node* add_card(Node* top, const std::string& name, int id, double money,
               const std::string& password, const std::string& college, const std::string& major,
               const std::string& class_num, bool lock, bool indoor, bool activation) {
    // The card number is 100000000 plus id: id 31 gives 100000031, which has nine digits.
    Node* n = new Node(name, college, major, class_num, id, money, lock, 100000000LL + id, indoor,
                       activation, password);
    add(*top, *n);
    return n;
}

std::string token_for(const std::string& password, uint32_t iterations) {
    unsigned char salt[password_hash::detail::kSaltBytes];
    // Salt byte i is i * 17 + 3 truncated to a byte: 3, 20, 37 and so on.
    for (size_t i = 0; i < sizeof salt; ++i) salt[i] = static_cast<unsigned char>(i * 17 + 3);
    unsigned char hash[password_hash::detail::kHashBytes];
    // This is EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in a
    // function returning void.
    EXPECT_TRUE(
        platform::pbkdf2_sha256(password, salt, sizeof salt, iterations, hash, sizeof hash));
    return password_hash::detail::encode_token(iterations, salt, hash);
}

void push_record(Node* node, bool consume, double money, const std::string& site, int date) {
    Block* b = new Block(money, site, date);
    // Linking at the head means records() lists the newest record first.
    if (consume) {
        b->next = node->consume_head;
        node->consume_head = b;
        node->change_total_consume();
    } else {
        b->next = node->recharge_head;
        node->recharge_head = b;
        node->change_total_recharge();
    }
}

std::ostream& operator<<(std::ostream& o, const Record& r) {
    return o << "{" << r.money << ", \"" << r.site << "\", " << r.date << "}";
}

std::vector<Record> records(const Block* head) {
    std::vector<Record> v;
    for (const Block* b = head; b != nullptr; b = b->next)
        v.push_back({b->get_money(), b->get_site(), b->get_date()});
    return v;
}

std::vector<char> control_bytes() {
    std::vector<char> bytes;
    for (int b = 0; b < 0x20; ++b) bytes.push_back(static_cast<char>(b));
    bytes.push_back('\x7f');
    return bytes;
}

std::vector<Node*> nodes_below(Node* top) {
    std::vector<Node*> out, todo;
    // The right child is pushed before the left, so the left one pops first: a top with left child
    // A (which has child A1) and right child B gives A, A1, B.
    if (top->rson) todo.push_back(top->rson);
    if (top->lson) todo.push_back(top->lson);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        out.push_back(n);
        if (n->rson) todo.push_back(n->rson);
        if (n->lson) todo.push_back(n->lson);
    }
    return out;
}

}  // namespace test
