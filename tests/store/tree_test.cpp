/*
 * Checks the register tree that add, find and delete_all keep: ordered by student number and with
 * card priorities that never fall going down, under a sentinel Node of number 0 and priority 0.
 * Small tests check the exact shape after each rotation; large ones check the invariants through
 * check_tree's in-order walk. The DeleteAll tests count heap allocations and live RecordArena
 * objects before and after, so every node and record must be freed, also when two registers share
 * arena chunks and when a 300000-long chain is too deep for recursion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "store/Class.h"
#include "store/DRAVO.h"
#include "store/record_arena.h"
#include "support/heap.h"

namespace {

Node* make_sentinel() {
    Node* s = new Node();
    // A drawn priority is never below 0, so no card climbs above the sentinel.
    s->card.change_value(0);
    return s;
}

Node* make_node(int id, int priority = -1) {
    // Long texts, so the card's strings live on the heap too.
    Node* n = new Node(Student("name-long-enough-to-allocate", "college-long-enough-to-allocate",
                               "major", "class", id));
    // A negative priority keeps the one the card drew.
    if (priority >= 0) n->card.change_value(priority);
    return n;
}

// Filled by check_tree: the nodes in in-order order and the greatest depth seen, the sentinel
// being at depth 0.
struct Walk {
    std::vector<Node*> inorder;
    int depth = 0;
};

// Checks every invariant of the tree under the sentinel; iterative, as trees here can be deep.
void check_tree(Node* sentinel, Walk& walk) {
    ASSERT_EQ(sentinel->father, nullptr);
    ASSERT_EQ(sentinel->card.get_value(), 0);
    struct Item {
        Node* node;
        int depth;
        bool expanded;
    };
    // Popping an unexpanded node pushes its right child, then the node marked expanded, then its
    // left child, so the left subtree is recorded before it and the right after it, with no
    // recursion.
    std::vector<Item> stack{{sentinel, 0, false}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        Node* n = it.node;
        if (it.expanded) {
            walk.inorder.push_back(n);
            continue;
        }
        walk.depth = std::max(walk.depth, it.depth);
        for (Node* child : {n->lson, n->rson}) {
            if (child == nullptr) continue;
            ASSERT_EQ(child->father, n) << "father link of " << child->card.get_id();
            // A child's priority may equal its parent's but never be lower.
            ASSERT_GE(child->card.get_value(), n->card.get_value()) << "priority order";
        }
        if (n->rson) stack.push_back({n->rson, it.depth + 1, false});
        stack.push_back({n, it.depth, true});
        if (n->lson) stack.push_back({n->lson, it.depth + 1, false});
    }
    // Equal numbers can be neighbours, so the order only has to be non-decreasing.
    for (size_t i = 1; i < walk.inorder.size(); ++i) {
        ASSERT_LE(walk.inorder[i - 1]->card.get_id(), walk.inorder[i]->card.get_id())
            << "in-order by student number at " << i;
    }
}

// True when a is b or on b's chain of fathers.
bool is_ancestor(const Node* a, const Node* b) {
    for (const Node* p = b; p != nullptr; p = p->father) {
        if (p == a) return true;
    }
    return false;
}

class Tree : public ::testing::Test {
protected:
    void SetUp() override { root = make_sentinel(); }
    void TearDown() override { delete_all(root); }
    Node* root = nullptr;
};

}  // namespace

TEST_F(Tree, FirstCardHangsRightOfTheSentinelWhateverItsPriority) {
    // Even priority 0, equal to the sentinel's, keeps the card under it, since an equal priority
    // never climbs.
    for (int priority : {0, 1, 32767}) {
        Node* s = make_sentinel();
        Node* n = make_node(5, priority);
        add(*s, *n);
        EXPECT_EQ(s->rson, n);
        EXPECT_EQ(s->lson, nullptr);
        EXPECT_EQ(n->father, s);
        EXPECT_EQ(s->father, nullptr);
        delete_all(s);
    }
}

TEST_F(Tree, ZeroGoesRightNegativeGoesLeft) {
    Node* zero = make_node(0, 10);
    Node* negative = make_node(-3, 20);
    add(*root, *zero);
    add(*root, *negative);
    // Number 0 is not less than the sentinel's 0, so it goes right; -3 goes left.
    EXPECT_EQ(root->rson, zero);
    EXPECT_EQ(root->lson, negative);
    EXPECT_EQ(find(*root, -3), negative);
    // The sentinel answers to 0 itself; the card below it is never found.
    EXPECT_EQ(find(*root, 0), root);
}

TEST_F(Tree, EqualPriorityStaysSmallerPriorityClimbs) {
    Node* a = make_node(50, 10);
    add(*root, *a);
    Node* b = make_node(30, 10);  // equal priority: stays a's child
    add(*root, *b);
    EXPECT_EQ(a->lson, b);
    EXPECT_EQ(b->father, a);

    // 40 lands as b's right child, then climbs over b (left rotation) and a (right one).
    Node* c = make_node(40, 5);
    add(*root, *c);
    EXPECT_EQ(root->rson, c);
    EXPECT_EQ(c->father, root);
    EXPECT_EQ(c->lson, b);
    EXPECT_EQ(c->rson, a);
    EXPECT_EQ(b->father, c);
    EXPECT_EQ(a->father, c);
    EXPECT_EQ(a->lson, nullptr);
    EXPECT_EQ(b->rson, nullptr);

    // Priority 0 climbs to just under the sentinel and no further.
    Node* d = make_node(45, 0);
    // 45 lands as a's left child, climbs over a by a right rotation and over c by a left one, then
    // stops because its 0 is not below the sentinel's 0.
    add(*root, *d);
    EXPECT_EQ(root->rson, d);
    EXPECT_EQ(root->father, nullptr);
    EXPECT_EQ(d->lson, c);
    EXPECT_EQ(d->rson, a);
    EXPECT_EQ(c->rson, nullptr);  // a moved from c to d with the rotation

    Walk w;
    check_tree(root, w);
}

TEST_F(Tree, RotationCarriesTheInnerSubtree) {
    Node* a = make_node(50, 10);
    Node* b = make_node(30, 20);
    Node* inner = make_node(40, 30);
    add(*root, *a);
    add(*root, *b);
    // b goes left of a and inner right of b, their priorities rising downward, so nothing rotates
    // yet.
    add(*root, *inner);
    ASSERT_EQ(b->rson, inner);
    Node* top = make_node(20, 5);  // b's left child; climbs over b then a
    add(*root, *top);
    // The first rotation makes b top's right child with inner still under b; the second makes a
    // top's right child and hands b over as a's left child.
    EXPECT_EQ(root->rson, top);
    EXPECT_EQ(top->rson, a);
    EXPECT_EQ(a->lson, b);
    EXPECT_EQ(b->rson, inner);
    EXPECT_EQ(inner->father, b);
    Walk w;
    check_tree(root, w);
    ASSERT_EQ(w.inorder.size(), 5u);
}

TEST_F(Tree, EqualNumbersAreKeptAndFindGivesTheTopmost) {
    Node* first = make_node(77, 20);
    Node* second = make_node(77, 10);
    add(*root, *first);
    add(*root, *second);
    // second goes right of its equal first, then climbs over it by a left rotation, so find meets
    // it before first.
    EXPECT_EQ(find(*root, 77), second);
    EXPECT_EQ(second->lson, first);  // the rotation puts the older equal one on the left
    Node* third = make_node(77, 30);
    add(*root, *third);
    // third, with priority 30, stays below second, so the topmost 77 is unchanged.
    EXPECT_EQ(find(*root, 77), second);
    Walk w;
    check_tree(root, w);
    EXPECT_EQ(w.inorder.size(), 4u);
}

TEST_F(Tree, MissingNumberGivesNullOnEitherSide) {
    for (int id : {20, 40, 60}) add(*root, *make_node(id));
    // Numbers below, between and above the stored ones, up to the largest int, all miss.
    for (int id : {-1, 1, 10, 30, 50, 70, 2147483647}) {
        EXPECT_EQ(find(*root, id), nullptr) << id;
    }
    for (int id : {20, 40, 60}) {
        ASSERT_NE(find(*root, id), nullptr);
        EXPECT_EQ(find(*root, id)->card.get_id(), id);
    }
}

namespace {

// Adds every number with a drawn priority, then checks the invariants, the sorted in-order numbers
// with the sentinel's 0 among them, that find stops at an ancestor of every equal card with no
// higher priority, and that the depth stays small.
void check_many(Node* root, const std::vector<int>& ids) {
    for (int id : ids) add(*root, *make_node(id));
    Walk w;
    check_tree(root, w);
    ASSERT_EQ(w.inorder.size(), ids.size() + 1);
    std::vector<int> sorted = ids;
    sorted.push_back(0);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(w.inorder[i]->card.get_id(), sorted[i]);
    }
    // find answers the topmost of equal numbers: an ancestor of all of them.
    for (size_t i = 0; i < w.inorder.size(); ++i) {
        Node* n = w.inorder[i];
        int id = n->card.get_id();
        Node* found = find(*root, id);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->card.get_id(), id);
        // A card numbered 0 is never found, because the sentinel answers first.
        if (id == 0) {
            ASSERT_EQ(found, root);
            continue;
        }
        ASSERT_TRUE(is_ancestor(found, n)) << id;
        ASSERT_LE(found->card.get_value(), n->card.get_value());
    }
    const double n = static_cast<double>(ids.size());
    // For 20000 numbers log2 is about 14.3, so the depth may be at most about 58, where a chain
    // would be 20000.
    EXPECT_LE(w.depth, 4 * std::log2(n) + 1) << "tree too deep";
}

}  // namespace

TEST_F(Tree, ManyCardsInRandomOrder) {
    std::mt19937 gen(12345);
    std::vector<int> ids(20000);
    for (int& id : ids) id = static_cast<int>(gen() % 100000000);
    check_many(root, ids);
}

TEST_F(Tree, ManyCardsInAscendingOrder) {
    std::vector<int> ids(20000);
    // Ascending numbers alone would make a single chain; only the rotations keep the depth down.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i + 1);
    check_many(root, ids);
}

TEST_F(Tree, ManyCardsWithRepeatedNumbers) {
    std::mt19937 gen(777);
    std::vector<int> ids(20000);
    // Only 300 distinct numbers, so each one appears about 67 times.
    for (int& id : ids) id = static_cast<int>(gen() % 300);
    check_many(root, ids);
}

// Nodes and records live in the record arena, their long texts on the heap: both counts
// come back to where they were, and a record freed twice would abort.
TEST(DeleteAll, FreesEveryNodeAndRecord) {
    const long before = live_allocations();
    const long arena_before = RecordArena::live();
    Node* root = make_sentinel();
    long made = 1;
    for (int id = 1; id <= 500; ++id) {
        Node* n = make_node((id * 7919) % 1000);
        // One arena object per node and per record: id 5 adds 1 + 1 + 2 = 4; made starts at 1 for
        // the sentinel.
        made += 1 + id % 4 + id % 3;
        for (int k = 0; k < id % 4; ++k) {
            Block* b = new Block(k, "a site long enough to sit on the heap", 20200101 + k);
            b->next = n->consume_head;
            n->consume_head = b;
            n->change_total_consume();
        }
        for (int k = 0; k < id % 3; ++k) {
            Block* b = new Block(k, "another site long enough for the heap", 20200101 + k);
            b->next = n->recharge_head;
            n->recharge_head = b;
            n->change_total_recharge();
        }
        add(*root, *n);
    }
    const long during = live_allocations();
    EXPECT_EQ(RecordArena::live(), arena_before + made);
    delete_all(root);
    const long after = live_allocations();
    // Each node's long texts are on the heap, so the heap count must have grown by more than the
    // 500 nodes.
    EXPECT_GT(during, before + 500);
    EXPECT_EQ(after, before);
    EXPECT_EQ(RecordArena::live(), arena_before);
}

TEST(DeleteAll, AnArenaChunkOutlivesOneRegisterWhileAnotherStillUsesIt) {
    const long arena_before = RecordArena::live();
    Node* first = make_sentinel();
    Node* second = make_sentinel();
    // Odd numbers go to the first register and even ones to the second, so their nodes alternate
    // through the same arena chunks.
    for (int id = 1; id <= 20000; ++id) add(*(id % 2 ? first : second), *make_node(id));
    delete_all(first);
    // Only the second register's sentinel and its 10000 nodes stay live, and each of those nodes
    // must still be found.
    EXPECT_EQ(RecordArena::live(), arena_before + 10001);
    for (int id = 2; id <= 20000; id += 2) ASSERT_NE(find(*second, id), nullptr) << id;
    delete_all(second);
    EXPECT_EQ(RecordArena::live(), arena_before);
}

TEST(DeleteAll, DegenerateChainDoesNotExhaustTheStack) {
    const long before = live_allocations();
    const long arena_before = RecordArena::live();
    Node* root = make_sentinel();
    Node* last = root;
    // Links set by hand, alternating right and left, make a chain 300000 deep that delete_all must
    // free without running out of stack.
    for (int i = 1; i <= 300000; ++i) {
        Node* n = new Node();
        n->father = last;
        (i % 2 ? last->rson : last->lson) = n;
        last = n;
    }
    delete_all(root);
    EXPECT_EQ(live_allocations(), before);
    EXPECT_EQ(RecordArena::live(), arena_before);
}
