// What the student scene tests share beyond test::SceneTest: the cells of the buttons and
// boxes the student clicks, cards made to order, and one password token.
#ifndef TESTS_SCREENS_STUDENT_TEST_FIXTURE_H
#define TESTS_SCREENS_STUDENT_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "store/password_hash.h"
#include "support/cards.h"
#include "support/heap.h"
#include "support/scene_test.h"

namespace student_test {

using test::At;
using test::cells_of;
using test::contains;
using test::kBack;
using test::kClose;
using test::kSignOutNo;
using test::kSignOutYes;
using test::push_record;
using test::shows;
using test::trimmed_row;

// Hashing costs a noticeable fraction of a second, so the one card with a password
// shares a token made once.
inline const char* kPassword = "Secret1";
inline const std::string& password_token() {
    static const std::string token = password_hash::make(kPassword);
    return token;
}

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

// How many of the heap blocks freed while `scene` runs hold the typed password. One of
// more than 30 bytes lives in memory of its own, outside its box, and outgrows a growing
// string's first storage. It is looked for without its first byte, as a string moved
// from keeps the rest.
inline long freed_copies_of(const std::string& typed, const std::function<void()>& scene) {
    return test::freed_blocks_holding({typed.substr(1, 20)}, scene).at(0);
}

class StudentScene : public test::SceneTest {
protected:
    Node* card(int id, const std::string& name = "Li", double money = 0,
               bool activation = true, bool lock = false, const std::string& password = "") {
        return test::add_card(root, name, id, money, password, "CS", "SE", "2001", lock, false,
                              activation);
    }

    static Student student_of(const Node* node) { return node->card.get_student(); }
};

}  // namespace student_test

#endif
