/*
 * Builds a Node's card in one of three ways: from a Student, from every stored field, or blank as
 * a sentinel. It keeps per-node counts of consume and recharge records, and each count change
 * calls mark_register_dirty. Node memory comes from and goes back to the record arena.
 */
#include "store/Class.h"

#include <utility>

#include "store/record_arena.h"
#include "store/register_dirty.h"

Node::Node(const Student& student_) : card(student_) {}

Node::Node(std::string name_, std::string college_, std::string major_, std::string class_num_,
           int id_, double money_, bool lock_, int64_t num_, bool indoor_, bool activation_,
           std::string password_)
    : card(std::move(name_), std::move(college_), std::move(major_), std::move(class_num_), id_,
           money_, lock_, num_, indoor_, activation_, std::move(password_)) {}

// The sentinel: a blank card with student number 0.
Node::Node() : card(std::string(), std::string(), std::string(), std::string(), 0) {}

int Node::get_total_consume() const { return total_consume; }
int Node::get_total_recharge() const { return total_recharge; }
// A record was added to a list.
void Node::change_total_consume() {
    ++total_consume;
    mark_register_dirty();
}
void Node::change_total_recharge() {
    ++total_recharge;
    mark_register_dirty();
}

// The arena only guarantees kAlign alignment, so this assert stops the build if a Node ever needs
// more.
static_assert(alignof(Node) <= RecordArena::kAlign, "the record arena aligns to pointers");
void* Node::operator new(size_t size) { return RecordArena::nodes().allocate(size); }
// The sized delete hands the size back to the arena, so every Node must have come from the
// operator new above.
void Node::operator delete(void* p, size_t size) noexcept { RecordArena::release(p, size); }
