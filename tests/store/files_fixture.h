// A scratch working folder with data/ inside, a register of its own, and readable
// snapshots of what a register holds.
#ifndef TESTS_STORE_FILES_FIXTURE_H
#define TESTS_STORE_FILES_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "capture.h"
#include "store/Class.h"
#include "store/DRAVO.h"

namespace files_test {

inline Node* make_sentinel() {
    Node* s = new Node();
    s->card.change_value(0);
    return s;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline Node* add_card(Node* root, const std::string& name, int id, double money = 0,
                      const std::string& password = "", const std::string& college = "college",
                      const std::string& major = "major", const std::string& class_num = "class",
                      bool lock = false, bool indoor = false, bool activation = false) {
    Node* n = new Node(name, college, major, class_num, id, money, lock, 100000000LL + id, indoor,
                       activation, password);
    add(*root, *n);
    return n;
}

// Puts a record at the head of a list, as the payment and recharge forms do.
inline void push_record(Node* n, bool consume, double money, const std::string& site, int date) {
    Block* b = new Block(money, site, date);
    if (consume) {
        b->next = n->consume_head;
        n->consume_head = b;
        n->change_total_consume();
    } else {
        b->next = n->recharge_head;
        n->recharge_head = b;
        n->change_total_recharge();
    }
}

struct RecordView {
    double money;
    std::string site;
    int date;
    bool operator==(const RecordView& o) const {
        return money == o.money && site == o.site && date == o.date;
    }
};

struct CardView {
    std::string name, college, major, class_num, password;
    int id, student_id;
    double money;
    bool lock, indoor, activation;
    int64_t num;
    int total_consume, total_recharge;
    std::vector<RecordView> consume, recharge;  // head first

    auto key() const {
        return std::tie(id, name, college, major, class_num, num, password, money, lock, indoor,
                        activation, total_consume, total_recharge);
    }
    bool operator==(const CardView& o) const {
        return key() == o.key() && student_id == o.student_id && consume == o.consume &&
               recharge == o.recharge;
    }
    bool operator<(const CardView& o) const { return key() < o.key(); }
};

inline std::vector<RecordView> records(const Block* b) {
    std::vector<RecordView> v;
    for (; b != nullptr; b = b->next) v.push_back({b->get_money(), b->get_site(), b->get_date()});
    return v;
}

inline CardView view(const Node* n) {
    const Card& c = n->card;
    const Student& s = c.get_student();
    return {s.get_name(),     s.get_college(),      s.get_major(),       s.get_class_num(),
            c.get_password(), c.get_id(),           s.get_id(),          c.get_money(),
            c.get_lock(),     c.get_indoor(),       c.get_activation(),  c.get_num(),
            n->get_total_consume(), n->get_total_recharge(), records(n->consume_head),
            records(n->recharge_head)};
}

// Every node below `top` (itself excluded), in preorder.
inline std::vector<Node*> nodes_below(Node* top) {
    std::vector<Node*> out, todo;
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

// The cards below the sentinel, sorted, so registers of different shapes compare.
inline std::vector<CardView> cards(Node* sentinel) {
    std::vector<CardView> v;
    for (Node* n : nodes_below(sentinel)) v.push_back(view(n));
    std::sort(v.begin(), v.end());
    return v;
}

inline std::vector<CardView> reversed_lists(std::vector<CardView> v) {
    for (CardView& c : v) {
        std::reverse(c.consume.begin(), c.consume.end());
        std::reverse(c.recharge.begin(), c.recharge.end());
    }
    return v;
}

// A scratch working folder holding data/, entered on construction and left (and
// removed) on destruction.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/card_files_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("data");
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path dir_, old_;
};

// Registers made by a test, freed after it.
class Registers {
public:
    Registers() = default;
    Registers(const Registers&) = delete;
    Registers& operator=(const Registers&) = delete;
    ~Registers() {
        for (Node* s : made_) delete_all(s);
    }
    Node* fresh() {
        made_.push_back(make_sentinel());
        return made_.back();
    }

private:
    std::vector<Node*> made_;
};

class ScratchFolder : public ::testing::Test {
protected:
    Node* fresh_register() { return registers_.fresh(); }

    void load(Node* into) {
        CoutCapture quiet;
        input(into);
    }

    ScratchDir dir_;
    Registers registers_;
    Node* root_ = registers_.fresh();
};

}  // namespace files_test

#endif
