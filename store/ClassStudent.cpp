/*
 * Student holds a name, college, major, class number and student number, and nothing else. Its
 * constructors and setters take texts by value and move them in, so a caller passing a temporary
 * pays no copy.
 */
#include "store/Class.h"

#include <utility>

// The number stays unset: the login check fills every field before anything reads it.
Student::Student() : id(0) {}

Student::Student(std::string name_, std::string college_, std::string major_,
                 std::string class_num_, int id_)
    : name(std::move(name_)),
      college(std::move(college_)),
      major(std::move(major_)),
      class_num(std::move(class_num_)),
      id(id_) {}

Student::Student(const Student& other)
    : name(other.name),
      college(other.college),
      major(other.major),
      class_num(other.class_num),
      id(other.id) {}

int Student::get_id() const { return id; }
const std::string& Student::get_class_num() const { return class_num; }
const std::string& Student::get_name() const { return name; }
const std::string& Student::get_college() const { return college; }
const std::string& Student::get_major() const { return major; }

// Unlike Card's setters, none of these marks the register dirty, and a Card's own id, copied when
// it was built, keeps its old value.
void Student::change_id(int id_) { id = id_; }
void Student::change_class_num(std::string class_num_) { class_num = std::move(class_num_); }
void Student::change_name(std::string name_) { name = std::move(name_); }
void Student::change_college(std::string college_) { college = std::move(college_); }
void Student::change_major(std::string major_) { major = std::move(major_); }
