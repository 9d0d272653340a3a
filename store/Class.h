// The register's records: a student, a card, a card-tree node and a transaction.
#ifndef CLASS_H
#define CLASS_H

#include <cstddef>
#include <cstdint>
#include <string>

class Student {
public:
    Student();
    Student(std::string name_, std::string college_, std::string major_, std::string class_num_,
            int id_);
    Student(const Student& other);
    Student& operator=(const Student& other) = default;

    int get_id() const;
    const std::string& get_class_num() const;
    const std::string& get_name() const;
    const std::string& get_college() const;
    const std::string& get_major() const;

    void change_id(int id_);
    void change_class_num(std::string class_num_);
    void change_name(std::string name_);
    void change_college(std::string college_);
    void change_major(std::string major_);

private:
    std::string name;
    std::string college;
    std::string major;
    std::string class_num;
    int id;
};

class Block {
public:
    Block(double money_, std::string site_, int date_);
    Block(const Block& other);
    Block& operator=(const Block&) = delete;
    // Records live in the record arena. delete_all gives them back, and so does a load
    // for the cards it does not keep: the one it stopped in, or a reading it set aside.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    double get_money() const;
    const std::string& get_site() const;
    int get_date() const;
    // One row of a query list: amount in 12 columns, site in 34 bytes, then the date.
    void show() const;

    Block* next;

private:
    double money;
    std::string site;
    int date;
};

class Card {
public:
    Card(std::string name_, std::string college_, std::string major_, std::string class_num_,
         int id_);
    explicit Card(const Student& student_);
    // The archive reader's: everything but the priority comes from the file.
    Card(std::string name_, std::string college_, std::string major_, std::string class_num_,
         int id_, double money_, bool lock_, int64_t num_, bool indoor_, bool activation_,
         std::string password_);

    // Inline: the card tree reads both at every level of every search.
    int get_id() const { return id; }
    int get_value() const { return value; }
    double get_money() const;
    bool get_lock() const;
    Student& get_student();
    const Student& get_student() const;
    bool get_activation() const;
    const std::string& get_password() const;
    int64_t get_num() const;
    bool get_indoor() const;

    void change_money(double money_);
    void change_lock();
    void change_value(int value_);
    void change_activation();
    // Stores a salted hash of the password, never the text itself, and wipes its copy of
    // the text.
    void change_password(std::string password_);
    void change_num(int64_t num_);
    void change_indoor();

    // name college major class_num id, one line.
    void show() const;

private:
    // The tree key and priority first: a search then reads one cache line per node.
    int id;
    int value;
    Student student;
    double money;
    bool lock;
    int64_t num;
    bool indoor;
    bool activation;
    std::string password;
};

struct Node {
    explicit Node(const Student& student_);
    Node(std::string name_, std::string college_, std::string major_, std::string class_num_,
         int id_, double money_, bool lock_, int64_t num_, bool indoor_, bool activation_,
         std::string password_);
    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Nodes live in the record arena. delete_all gives them back, and so does a load for
    // the cards it does not keep: the one it stopped in, or a reading it set aside.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    int get_total_consume() const;
    int get_total_recharge() const;
    void change_total_consume();
    void change_total_recharge();

    // The links before the card, beside its key: a search touches one cache line per node.
    Node* lson = nullptr;
    Node* rson = nullptr;
    Node* father = nullptr;
    Card card;
    Block* recharge_head = nullptr;
    Block* consume_head = nullptr;

private:
    int total_consume = 0;
    int total_recharge = 0;
};

#endif
