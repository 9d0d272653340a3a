// The archive file: every card of the sentinel's right subtree with both of its
// transaction lists, as white-space-separated tokens.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_api.h"
#include "screens/FrontEnd.h"
#include "store/DRAVO.h"
#include "store/archive_numbers.h"
#include "store/archive_text.h"
#include "store/card_passwords.h"
#include "store/file_replace.h"
#include "store/password_hash.h"
#include "store/token_stream.h"

namespace {

// ---------------------------------------------------------------------------
// Writer

void put_list(TokenWriter& o, const Block* b, int count) {
    o.put_int(count);
    o.put('\n');
    for (int i = 0; i < count && b != nullptr; ++i, b = b->next) {
        o.put_fixed(b->get_money());
        o.put(' ');
        archive_text::put(o, b->get_site());
        o.put(' ');
        o.put_int(b->get_date());
        o.put('\n');
    }
}

void put_card(TokenWriter& o, const Node& n) {
    const Card& c = n.card;
    const Student& s = c.get_student();
    archive_text::put(o, s.get_name());
    o.put(' ');
    archive_text::put(o, s.get_college());
    o.put(' ');
    archive_text::put(o, s.get_major());
    o.put(' ');
    archive_text::put(o, s.get_class_num());
    o.put(' ');
    o.put_int(c.get_id());
    o.put('\n');
    o.put_fixed(c.get_money());
    o.put(' ');
    o.put_int(c.get_lock() ? 1 : 0);
    o.put(' ');
    o.put_int(c.get_num());
    o.put(' ');
    o.put_int(c.get_indoor() ? 1 : 0);
    o.put(' ');
    o.put_int(c.get_activation() ? 1 : 0);
    o.put(' ');
    const std::string& password = c.get_password();
    if (password.empty())
        o.put('$');
    else
        o.put(password.data(), password.size());
    o.put('\n');
    put_list(o, n.consume_head, n.get_total_consume());
    put_list(o, n.recharge_head, n.get_total_recharge());
}

// Preorder, with a stack of our own: the depth of the tree is not the call stack's.
void put_subtree(TokenWriter& o, Node* top) {
    std::vector<Node*> todo;
    if (top != nullptr) todo.push_back(top);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        put_card(o, *n);
        if (n->rson != nullptr) todo.push_back(n->rson);
        if (n->lson != nullptr) todo.push_back(n->lson);
    }
}

// ---------------------------------------------------------------------------
// Reader

class Reader {
public:
    explicit Reader(FILE* f) : tokens_(f) {}

    // False at the end of the file.
    bool token() { return tokens_.next(p_, n_); }

    bool text(std::string& out) { return archive_text::read(tokens_, out); }

    bool integer(int& out) { return token() && archive_numbers::parse_int(p_, n_, out); }

    bool integer64(int64_t& out) {
        return token() && archive_numbers::parse_int64(p_, n_, INT64_MIN, INT64_MAX, out);
    }

    bool real(double& out) { return token() && archive_numbers::parse_double(p_, n_, out); }

    bool flag(bool& out) {
        int v;
        if (!integer(v)) return false;
        out = v == 1;
        return true;
    }

    // A token that is no hash is a password written in plain text: `plain` tells.
    bool password(std::string& out, bool& plain) {
        if (!token()) return false;
        out.assign(p_, n_);
        plain = false;
        if (out == "$")
            out.clear();
        else
            plain = !password_hash::is_hash(out);
        return true;
    }

    const char* p_ = nullptr;
    size_t n_ = 0;

private:
    TokenReader tokens_;
};

void free_list(Block* b) {
    while (b != nullptr) {
        Block* next = b->next;
        delete b;
        b = next;
    }
}

void free_lone_node(Node* n) {
    free_list(n->consume_head);
    free_list(n->recharge_head);
    delete n;
}

// Reads one list onto the node's head, raising its count with every record.
bool read_list(Reader& r, Node& node, bool consume, std::string& site) {
    int count;
    if (!r.integer(count) || count < 0) return false;
    Block*& head = consume ? node.consume_head : node.recharge_head;
    for (int i = 0; i < count; ++i) {
        double money;
        int date;
        if (!r.real(money) || !r.text(site) || !r.integer(date)) return false;
        Block* b = new Block(money, std::move(site), date);
        b->next = head;
        head = b;
        if (consume)
            node.change_total_consume();
        else
            node.change_total_recharge();
    }
    return true;
}

}  // namespace

void out_all(Node* root) {
    if (root == nullptr) return;
    FILE* f = std::fopen(platform::save_path, "a");
    if (f == nullptr) return;
    TokenWriter o(f);
    put_subtree(o, root);
    o.finish();
    std::fclose(f);
}

void output(Node* root) {
    if (root == nullptr) return;
    replace_file_safely(platform::save_path, [root](FILE* f) {
        TokenWriter o(f);
        put_subtree(o, root->rson);
        return o.finish();
    });
}

// Loads card by card and stops at the first field that cannot be read; a card is added
// only when it is whole, lists included, so a cut or spoiled file gives the cards
// before the spoiled one.
void input(Node* root) {
    if (root == nullptr || !window_import_save()) return;
    FILE* f = std::fopen(platform::save_path, "rb");
    if (f == nullptr) return;
    Reader r(f);
    std::string name, college, major, class_num, password, site;
    std::vector<PlainPassword> plain_passwords;  // hashed together once the file is read
    for (;;) {
        int id;
        double money;
        bool lock, indoor, activation, plain;
        int64_t num;
        if (!r.text(name)) break;
        if (!r.text(college) || !r.text(major) || !r.text(class_num) || !r.integer(id) ||
            !r.real(money) || !r.flag(lock) || !r.integer64(num) || !r.flag(indoor) ||
            !r.flag(activation) || !r.password(password, plain))
            break;
        Node* node = new Node(std::move(name), std::move(college), std::move(major),
                              std::move(class_num), id, money, lock, num, indoor, activation,
                              plain ? std::string() : std::move(password));
        if (!read_list(r, *node, true, site) || !read_list(r, *node, false, site)) {
            free_lone_node(node);
            break;
        }
        add(*root, *node);
        if (plain) plain_passwords.push_back({&node->card, std::move(password)});
    }
    std::fclose(f);
    change_passwords(plain_passwords);
}
