// What the student scene tests share: a fresh 94-by-25 console and register, cards made
// to order, the cells of the buttons and boxes the student clicks, and screen checks.
#ifndef TESTS_SCREENS_STUDENT_TEST_FIXTURE_H
#define TESTS_SCREENS_STUDENT_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "store/password_hash.h"
#include "support/console_test.h"

namespace student_test {

// Hashing costs a noticeable fraction of a second, so the one card with a password
// shares a token made once.
inline const char* kPassword = "Secret1";
inline const std::string& password_token() {
    static const std::string token = password_hash::make(kPassword);
    return token;
}

// Where the student clicks (a cell inside each widget).
struct At {
    int x, y;
};
inline constexpr At kClose{85, 2};
inline constexpr At kBack{4, 2};
inline constexpr At kSignOutYes{44, 9};
inline constexpr At kSignOutNo{44, 13};
// Login form.
inline constexpr At kLoginId{40, 8};
inline constexpr At kLoginPassword{40, 13};
inline constexpr At kLogin{46, 17};
// Student menu.
inline constexpr At kMenuPassword{60, 8};
inline constexpr At kMenuConsume{60, 11};
inline constexpr At kMenuRecharge{60, 14};
inline constexpr At kMenuActivate{60, 17};
inline constexpr At kLogout{85, 2};
// Password menu and forms.
inline constexpr At kChangePassword{58, 8};
inline constexpr At kSetPassword{58, 12};
inline constexpr At kPassword1{40, 8};
inline constexpr At kPassword2{40, 13};
inline constexpr At kPasswordConfirm{45, 17};
// Record menus and forms.
inline constexpr At kByDate{58, 8};
inline constexpr At kByPlace{58, 13};
inline constexpr At kBeginDate{25, 8};
inline constexpr At kEndDate{55, 8};
inline constexpr At kPlace{35, 8};
inline constexpr At kQueryConfirm{73, 8};

// The cells a UTF-8 text takes: two for each non-ASCII character.
inline int cells_of(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) {
        if (c < 0x80) {
            n += 1;
        } else if ((c & 0xC0) != 0x80) {
            n += 2;
        }
    }
    return n;
}

inline ::testing::AssertionResult shows(const test::Snapshot& s, int x, int y,
                                        const std::string& utf8) {
    const std::string got = s.text(x, y, cells_of(utf8));
    if (got == utf8) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << "," << y << ") expected \"" << utf8 << "\", found \"" << got
           << "\"\n"
           << s.dump();
}

inline bool contains(const test::Snapshot& s, const std::string& utf8) {
    return s.find(utf8).has_value();
}

// A row with its trailing blanks cut.
inline std::string trimmed_row(const test::Snapshot& s, int r) {
    std::string row = s.row(r);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

class StudentScene : public test::ConsoleTest {
protected:
    StudentScene() {
        // After a confirmed exit the register is already freed and root is null.
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
        click_position = ClickCoord{{0, 0}, {0, 0}};
        initialize();
        dev.frames.clear();
    }
    ~StudentScene() override {
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
    }

    Node* card(int id, const std::string& name = "Li", double money = 0,
               bool activation = true, bool lock = false, const std::string& password = "") {
        Node* node = new Node(name, "CS", "SE", "2001", id, money, lock, 100000000LL + id,
                              false, activation, password);
        add(*root, *node);
        return node;
    }

    static Student student_of(const Node* node) { return node->card.get_student(); }

    test::ScriptedDevice& click(At at) { return dev.click(at.x, at.y); }
    void type_into(At box, const std::string& text) { click(box).type(text); }

    // The screen at the last wait (the read that found the script dry).
    const test::Frame& last() const { return dev.frames.back(); }
};

inline void push_record(Node* node, bool consume, double money, const std::string& site,
                        int date) {
    Block* block = new Block(money, site, date);
    if (consume) {
        block->next = node->consume_head;
        node->consume_head = block;
        node->change_total_consume();
    } else {
        block->next = node->recharge_head;
        node->recharge_head = block;
        node->change_total_recharge();
    }
}

}  // namespace student_test

#endif
