// Registers, cards and transaction records made to order, and what a register holds.
#ifndef TESTS_SUPPORT_CARDS_H
#define TESTS_SUPPORT_CARDS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "store/Class.h"

namespace test {

// An empty register: the sentinel that heads the card tree.
Node* make_sentinel();

// Adds a card of number 100000000 + id below `top` and answers it.
Node* add_card(Node* top, const std::string& name, int id, double money = 0,
               const std::string& password = "", const std::string& college = "college",
               const std::string& major = "major", const std::string& class_num = "class",
               bool lock = false, bool indoor = false, bool activation = false);

// A password token as make() writes it, with a fixed salt and the given iteration count.
std::string token_for(const std::string& password, uint32_t iterations);

// Puts a record at the head of a list, as the payment and recharge forms do.
void push_record(Node* node, bool consume, double money, const std::string& site, int date);

// A transaction record as (amount, place, date).
struct Record {
    double money;
    std::string site;
    int date;
    bool operator==(const Record& o) const {
        return money == o.money && site == o.site && date == o.date;
    }
};
std::ostream& operator<<(std::ostream& o, const Record& r);

// The records of a list, head first.
std::vector<Record> records(const Block* head);

// Every byte that a console acts on instead of showing it: those below 0x20, and 0x7F.
std::vector<char> control_bytes();

// Every node below `top` (itself excluded), in preorder.
std::vector<Node*> nodes_below(Node* top);

}  // namespace test

#endif
