// The password menu and the set-password and change-password forms.
#include <string>
#include <vector>

#include "screens/scene.h"
#include "student_test_fixture.h"

namespace student_test {
namespace {

class StudentPassword : public StudentScene {
protected:
    // Queues the typing and the confirm click for the scripted console before the scene runs. An
    // empty text types nothing, so that box is left as the form opens it rather than typed into.
    void enter(const std::string& first, const std::string& second) {
        if (!first.empty()) type_into(kPassword1, first);
        if (!second.empty()) type_into(kPassword2, second);
        click(kPasswordConfirm);
    }
};

// The frame that shows the result cell: the one taken at the 2-second pause.
bool result_is(const test::Frame& pause, const std::string& utf8) {
    // The trailing space requires the cell after the text to be blank. So a longer panel that
    // merely starts with the expected text does not match.
    return pause.kind == test::Frame::sleep && pause.ms == 2000 &&
           shows(pause, 52, 17, utf8 + " ");
}

// Each form is run over the same cases: an empty first entry, entries differing in case or by a
// trailing space, or an empty second entry.
TEST_F(StudentPassword, FirstEntryEmptyOrEntriesDifferingGetTheFormatBox) {
    Node* node = card(12345678);
    struct Case {
        const char* first;
        const char* second;
    };
    const std::vector<Case> cases = {
        {"", ""}, {"", "abc"}, {"abc", "ABC"}, {"abc", "abc "}, {"abc", ""}};
    for (bool setting : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.first) + "|" + c.second + (setting ? " set" : " change"));
            dev.boxes.clear();
            dev.frames.clear();
            enter(c.first, c.second);
            if (setting) {
                // ScriptEnd means the form kept reading input after the box. It neither returned
                // nor went on to a result panel.
                EXPECT_THROW(scene_student_set_password(student_of(node)), test::ScriptEnd);
            } else {
                EXPECT_THROW(scene_student_change_password(student_of(node)), test::ScriptEnd);
            }
            ASSERT_EQ(dev.boxes.size(), 1u);
            EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
            EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
            // With no pause at all, no result panel was shown, so the entries were refused before
            // any state of the card was checked.
            EXPECT_TRUE(dev.sleeps.empty());
            // Redrawn at once, the typed texts kept and masked.
            EXPECT_TRUE(shows(last(), 32, 8, std::string(std::string(c.first).size(), '*') + " "));
            EXPECT_TRUE(shows(last(), 32, 13, std::string(std::string(c.second).size(), '*') + " "));
            // The card started with no password, and a refused entry stores none.
            EXPECT_EQ(node->card.get_password(), "");
        }
    }
}

TEST_F(StudentPassword, RefusalsShowTheirPanelPauseAndRedrawTheForm) {
    Node* inactive = card(11111111, "A", 0, false);
    Node* no_password = card(22222222, "B", 0, true);
    Node* with_password = card(33333333, "C", 0, true, false, password_token());
    struct Case {
        Node* node;
        bool setting;
        const char* panel;
    };
    // The inactive card is refused by both forms. The card without a password is refused only by
    // the change form, and the card with one only by the set form.
    const std::vector<Case> cases = {
        {inactive, true, u8"请先激活该卡!!!"},
        {inactive, false, u8"请先激活该卡!!!"},
        {no_password, false, u8"请先设置该卡密码!!!"},
        {with_password, true, u8"该卡已设置密码，设置失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // The password is read before the form runs, so the last check proves a refusal leaves it
        // untouched.
        const std::string before = c.node->card.get_password();
        dev.frames.clear();
        dev.sleeps.clear();
        enter("abc", "abc");
        if (c.setting) {
            EXPECT_THROW(scene_student_set_password(student_of(c.node)), test::ScriptEnd);
        } else {
            EXPECT_THROW(scene_student_change_password(student_of(c.node)), test::ScriptEnd);
        }
        EXPECT_TRUE(dev.boxes.empty());
        // The panel appears during exactly one two-second pause, after which the form is drawn
        // again.
        ASSERT_EQ(dev.sleeps.size(), 1u);
        EXPECT_TRUE(result_is(dev.last_sleep(), c.panel));
        // Then the form again, panel gone, typed texts kept.
        EXPECT_FALSE(contains(last(), c.panel));
        EXPECT_TRUE(shows(last(), 32, 8, "*** "));
        EXPECT_TRUE(shows(last(), 32, 13, "*** "));
        EXPECT_EQ(c.node->card.get_password(), before);
    }
}

TEST_F(StudentPassword, SetStoresTheHashReturnsToTheMenuAndASecondSetIsRefused) {
    Node* node = card(12345678, "Li", 0, true);
    click(kSetPassword);
    enter("a b~C", "a b~C");
    // This click comes after the first success returned to the password menu. It opens the set
    // form a second time, now on a card with a password.
    click(kSetPassword);
    enter("other", "other");
    EXPECT_THROW(scene_student_password(student_of(node)), test::ScriptEnd);

    // Two pauses: one for the success panel and one for the refusal on the second try.
    ASSERT_EQ(dev.sleeps.size(), 2u);
    std::vector<const test::Frame*> pauses;
    for (const test::Frame& f : dev.frames) {
        if (f.kind == test::Frame::sleep) pauses.push_back(&f);
    }
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_TRUE(result_is(*pauses[0], u8"成功设置该卡密码"));
    EXPECT_TRUE(shows(*pauses[0], 5, 5, u8"> 学生操作 > 密码相关操作 > 设置密码"));
    EXPECT_TRUE(shows(*pauses[0], 20, 8, u8"设置密码"));
    EXPECT_TRUE(result_is(*pauses[1], u8"该卡已设置密码，设置失败"));

    // After the success the password menu was back, and the form opened again empty.
    bool menu_after_success = false;
    bool reopened_empty = false;
    for (const test::Frame& f : dev.frames) {
        // Frames are compared by address within the same vector, which keeps only the frames
        // strictly between the two pauses.
        if (&f <= pauses[0]) continue;
        if (&f >= pauses[1]) break;
        if (shows(f, 5, 5, u8"> 学生操作 > 密码相关操作 ") && contains(f, u8"更改密码") &&
            contains(f, u8"该卡余额:")) {
            menu_after_success = true;
        }
        if (menu_after_success && shows(f, 5, 5, u8"> 学生操作 > 密码相关操作 > 设置密码") &&
            shows(f, 32, 8, "  ")) {
            reopened_empty = true;
        }
    }
    EXPECT_TRUE(menu_after_success);
    EXPECT_TRUE(reopened_empty);

    const std::string stored = node->card.get_password();
    // The stored value is a hash that verifies against the typed text, not the text itself.
    EXPECT_NE(stored, "a b~C");
    EXPECT_TRUE(password_hash::is_hash(stored));
    EXPECT_TRUE(password_hash::matches(stored, "a b~C"));
}

TEST_F(StudentPassword, ChangeReplacesASetPasswordEvenWithTheSameText) {
    Node* node = card(12345678, "Li", 0, true, false, password_token());
    click(kChangePassword);
    enter(kPassword, kPassword);
    EXPECT_THROW(scene_student_password(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(result_is(dev.last_sleep(), u8"密码更改成功"));
    EXPECT_TRUE(shows(dev.last_sleep(), 5, 5, u8"> 学生操作 > 密码相关操作 > 修改密码"));
    EXPECT_TRUE(shows(dev.last_sleep(), 20, 8, u8" 新密码 "));
    EXPECT_TRUE(shows(dev.last_sleep(), 20, 13, u8"再次输入"));
    // Back in the password menu.
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 > 密码相关操作 "));
    EXPECT_TRUE(contains(last(), u8"设置密码"));
    const std::string stored = node->card.get_password();
    // The same text stored again yields a different token, so the change really rewrote it.
    EXPECT_NE(stored, password_token());  // a fresh salt
    EXPECT_TRUE(password_hash::matches(stored, kPassword));
}

TEST_F(StudentPassword, BothBoxesTakeThirtySixCharacters) {
    Node* node = card(12345678);
    // Thirty-eight characters are typed, but only the first thirty-six reach the boxes and the
    // stored hash.
    const std::string typed(38, 'q');
    enter(typed, typed);
    // No EXPECT_THROW here: the successful set returns on its own before the script runs out.
    scene_student_set_password(student_of(node));  // set: the form returns
    ASSERT_TRUE(dev.boxes.empty());
    ASSERT_FALSE(pauses().empty());
    EXPECT_TRUE(shows(*pauses().back(), 32, 8, std::string(36, '*') + " "));
    EXPECT_TRUE(shows(*pauses().back(), 32, 13, std::string(36, '*') + " "));
    EXPECT_TRUE(password_hash::matches(node->card.get_password(), std::string(36, 'q')));
}

// Nothing of the typed password is left in the memory that a password form frees by the
// time it has ended: not in its boxes, not in the copies its check made, whether it
// stored the password or refused the entries.
TEST_F(StudentPassword, NoCopyOfTheTypedPasswordOutlivesTheForm) {
    const std::string typed = "Form-typed-secret-42-past-thirty";
    struct Case {
        const char* what;
        bool setting;
        std::string again;
        bool stored;
    };
    const std::vector<Case> cases = {{"set", true, typed, true},
                                     {"changed", false, typed, true},
                                     {"entries differ", true, typed + "!", false}};
    int id = 12345678;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pre-increment gives each case a fresh card: 12345679, 12345680, 12345681. The change
        // case needs a stored token to pass its check, while the set cases start with none.
        Node* node = card(++id, "Li", 0, true, false, c.setting ? "" : password_token());
        dev.boxes.clear();
        enter(typed, c.again);
        // After refusing differing entries the form stays open, so a back click is queued to let
        // it end inside the measured call.
        if (!c.stored) click(kBack);
        const auto form = c.setting ? scene_student_set_password : scene_student_change_password;
        // The whole form runs inside the lambda, and no freed memory may still hold the typed
        // text.
        EXPECT_EQ(freed_copies_of(typed, [&] { form(student_of(node)); }), 0);
        EXPECT_EQ(password_hash::matches(node->card.get_password(), typed), c.stored);
        // Only the differing entries raise the format box.
        EXPECT_EQ(dev.boxes.size(), c.stored ? 0u : 1u);
    }
}

// The card is inactive, yet no pause occurs. Cancelling the exit only redraws the form, keeping
// "abc" masked, without checking the card.
TEST_F(StudentPassword, ExitCancelledRedrawsTheFormWithItsTextsAndLooksNothingUp) {
    Node* node = card(12345678, "Li", 0, false);
    type_into(kPassword1, "abc");
    click(kClose);
    click(kSignOutNo);
    EXPECT_THROW(scene_student_set_password(student_of(node)), test::ScriptEnd);
    EXPECT_TRUE(dev.sleeps.empty());
    EXPECT_TRUE(shows(last(), 32, 8, "*** "));
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 学生操作 > 密码相关操作 > 设置密码"));
}

}  // namespace
}  // namespace student_test
