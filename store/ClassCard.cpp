/*
 * Card keeps a copy of its Student, a balance, lock, indoor and activation flags, a card number, a
 * password hash and a random tree priority. A card built from a student starts locked off,
 * unactivated, outside, with no money and no password, while the long constructor restores every
 * stored field as given. Each setter flips or replaces one field, and the password setter stores a
 * hash, never the typed text.
 */
#include "store/Class.h"

#include <iostream>
#include <utility>

#include "console/screen_text.h"
#include "platform/console_api.h"
#include "platform/crypto_api.h"
#include "store/password_hash.h"
#include "store/register_dirty.h"

namespace {
// A new card's number is this base plus the student number: student 2021 gets 100002021.
constexpr int64_t kCardBase = 100000000;
}

Card::Card(std::string name_, std::string college_, std::string major_, std::string class_num_,
           int id_)
    : Card(Student(std::move(name_), std::move(college_), std::move(major_),
                   std::move(class_num_), id_)) {}

// Building a card marks nothing dirty; add() does that once the node joins the tree.
Card::Card(const Student& student_)
    : id(student_.get_id()),
      value(platform::rand()),
      student(student_),
      money(0),
      lock(false),
      num(kCardBase + static_cast<int64_t>(student_.get_id())),
      indoor(false),
      activation(false),
      password() {}

// The password is kept exactly as passed, not hashed again, and the priority is drawn anew since
// the archive holds none.
Card::Card(std::string name_, std::string college_, std::string major_, std::string class_num_,
           int id_, double money_, bool lock_, int64_t num_, bool indoor_, bool activation_,
           std::string password_)
    : id(id_),
      value(platform::rand()),
      student(std::move(name_), std::move(college_), std::move(major_), std::move(class_num_),
              id_),
      money(money_),
      lock(lock_),
      num(num_),
      indoor(indoor_),
      activation(activation_),
      password(std::move(password_)) {}

double Card::get_money() const { return money; }
bool Card::get_lock() const { return lock; }
Student& Card::get_student() { return student; }
const Student& Card::get_student() const { return student; }
bool Card::get_activation() const { return activation; }
const std::string& Card::get_password() const { return password; }
int64_t Card::get_num() const { return num; }
bool Card::get_indoor() const { return indoor; }

// Every change but the tree priority's, which no archive holds, is a change of the register.
void Card::change_money(double money_) { money = money_, mark_register_dirty(); }
void Card::change_lock() { lock = !lock, mark_register_dirty(); }
void Card::change_value(int value_) { value = value_; }
void Card::change_activation() { activation = true, mark_register_dirty(); }
// Taken by value so that this copy of the typed text can be wiped once it is hashed.
void Card::change_password(std::string password_) {
    password = password_hash::make(password_);
    platform::wipe(password_);
    mark_register_dirty();
}
void Card::change_num(int64_t num_) { num = num_, mark_register_dirty(); }
void Card::change_indoor() { indoor = !indoor, mark_register_dirty(); }

void Card::show() const {
    std::cout << screen_text(student.get_name()) << ' ' << screen_text(student.get_college())
              << ' ' << screen_text(student.get_major()) << ' '
              << screen_text(student.get_class_num()) << ' ' << id << std::endl;
}
