// The card tree: a treap keyed by student number, with the cards' random priorities.
#include "store/DRAVO.h"

#include <vector>

#include "store/register_dirty.h"

void add(Node& root, Node& node) {
    mark_register_dirty();
    Node* at = &root;
    for (;;) {
        node.father = at;
        // Equal numbers go right.
        Node*& side = at->card.get_id() > node.card.get_id() ? at->lson : at->rson;
        if (side == nullptr) {
            side = &node;
            break;
        }
        at = side;
    }
    // The sentinel's priority 0 keeps everything below it; the grandfather test only
    // stops a climb that would otherwise run off the top of a tree without one.
    while (node.father->father != nullptr &&
           node.card.get_value() < node.father->card.get_value()) {
        rotate(node);
    }
}

void rotate(Node& node) {
    Node* f = node.father;
    Node* g = f->father;
    if (f->lson == &node) {
        f->lson = node.rson;
        if (node.rson != nullptr) node.rson->father = f;
        node.rson = f;
    } else {
        f->rson = node.lson;
        if (node.lson != nullptr) node.lson->father = f;
        node.lson = f;
    }
    if (g->lson == f) {
        g->lson = &node;
    } else {
        g->rson = &node;
    }
    node.father = g;
    f->father = &node;
}

Node* find(Node& root, int id) {
    Node* at = &root;
    while (at != nullptr) {
        const int key = at->card.get_id();
        if (key == id) break;
        at = key > id ? at->lson : at->rson;
    }
    return at;
}

namespace {
void delete_list(Block* head) {
    while (head != nullptr) {
        Block* next = head->next;
        delete head;
        head = next;
    }
}
}  // namespace

// An explicit stack: a tree built from sorted input can be deep.
void delete_all(Node* root) {
    if (root == nullptr) return;
    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->lson != nullptr) pending.push_back(node->lson);
        if (node->rson != nullptr) pending.push_back(node->rson);
        delete_list(node->recharge_head);
        delete_list(node->consume_head);
        delete node;
    }
}
