// The rules of the menu loop and the form loop that every scene shares, seen through
// the card machine's menu and payment form.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine_fixture.h"

namespace machine_test {
namespace {

class FormLoop : public MachineScene {
protected:
    // The colour of a payment form's box, judged by its label's first cell.
    static WORD colour(const test::Snapshot& s, At box) { return s.attr(20, box.y); }
    // The colour of every cell that a box's print writes: label, colon, frame, text.
    static void expect_box_colour(const test::Snapshot& s, At box, WORD attr) {
        const int text_length = box.y == kCardBox.y ? 16 : 36;
        std::vector<std::pair<int, int>> written;
        for (int x = 30; x < 70; ++x) {
            written.push_back({x, box.y - 1});
            written.push_back({x, box.y + 1});
        }
        for (int x = 20; x <= 30; ++x) written.push_back({x, box.y});
        for (int x = 32; x < 32 + text_length; ++x) written.push_back({x, box.y});
        written.push_back({69, box.y});
        for (const auto& cell : written)
            EXPECT_EQ(s.attr(cell.first, cell.second), attr)
                << "(" << cell.first << "," << cell.second << ")";
    }
};

TEST_F(FormLoop, KeysBeforeTheFirstClickAreLost) {
    dev.type("999");
    type_into(kCardBox, "5");
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 32, 8, "5 "));
    EXPECT_EQ(clears(), 1);
}

TEST_F(FormLoop, AClickedBoxTurnsRedAndAClickOutsideTurnsItBlueAgain) {
    type_into(kCardBox, "1");
    dev.then([this] {
        const test::Snapshot s = test::screen();
        expect_box_colour(s, kCardBox, 252);
        expect_box_colour(s, kMoneyBox, 249);
        EXPECT_TRUE(shows(s, 32, 8, "1 "));
    });
    click(kNowhere).type("2");
    dev.then([this] {
        const test::Snapshot s = test::screen();
        expect_box_colour(s, kCardBox, 249);
        EXPECT_TRUE(shows(s, 32, 8, "1 "));  // the key found no active box
    });
    click(kCardBox).type("3");
    type_into(kMoneyBox, "4");  // a click on another box moves the red
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    expect_box_colour(last(), kCardBox, 249);
    expect_box_colour(last(), kMoneyBox, 252);
    EXPECT_TRUE(shows(last(), 32, 8, "13 "));
    EXPECT_TRUE(shows(last(), 32, 11, "4 "));
    EXPECT_EQ(clears(), 1);  // only the boxes concerned were printed again
}

TEST_F(FormLoop, AClickInsideTheActiveBoxKeepsItActive) {
    type_into(kCardBox, "1");
    dev.click(31, 7).type("2");  // the frame's top-left corner
    dev.click(70, 9).type("3");  // one column past the right border
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 32, 8, "123 "));
    EXPECT_EQ(colour(last(), kCardBox), 252);
}

TEST_F(FormLoop, AClickOnAButtonFirstPrintsTheActiveBoxBlue) {
    type_into(kCardBox, "1");
    click(kMoneyConfirm).type("9");  // malformed: the format box, then keys
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    expect_box_colour(dev.last_box(), kCardBox, 249);
    // After the redraw no box is active: the keys are lost.
    EXPECT_TRUE(shows(last(), 32, 8, "1 "));
    expect_box_colour(last(), kCardBox, 249);
}

TEST_F(FormLoop, ARedrawnFormHasNoActiveBox) {
    Node* node = card(12345678, {100});
    money_form("112345678", "1");
    dev.type("9");  // after the pause and the redraw, no box takes it
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_EQ(dev.sleeps, std::vector<DWORD>{2000});
    EXPECT_TRUE(shows(last(), 32, 17, "20200701 "));
    for (At box : {kCardBox, kMoneyBox, kPlaceBox, kDateBox})
        EXPECT_EQ(colour(last(), box), 249) << box.y;
    EXPECT_EQ(node->card.get_money(), 99);
}

TEST_F(FormLoop, RecordsThatAreNoLeftPressAreIgnored) {
    struct Case {
        const char* name;
        std::function<void(test::ScriptedDevice&)> input;
    };
    const At money = kMoneyBox;
    const At confirm = kMoneyConfirm;
    const std::vector<Case> cases = {
        {"right button on a box", [&](test::ScriptedDevice& d) { d.right_click(money.x, money.y); }},
        {"right button on confirm",
         [&](test::ScriptedDevice& d) { d.right_click(confirm.x, confirm.y); }},
        {"wheel on a box", [&](test::ScriptedDevice& d) { d.wheel(money.x, money.y); }},
        {"wheel back on confirm", [&](test::ScriptedDevice& d) { d.wheel(confirm.x, confirm.y, -120); }},
        {"two buttons on a box",
         [&](test::ScriptedDevice& d) {
             d.press(money.x, money.y, FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED)
                 .release(money.x, money.y);
         }},
        {"left and middle on confirm",
         [&](test::ScriptedDevice& d) {
             d.press(confirm.x, confirm.y,
                     FROM_LEFT_1ST_BUTTON_PRESSED | FROM_LEFT_2ND_BUTTON_PRESSED)
                 .release(confirm.x, confirm.y);
         }},
        {"second button alone", [&](test::ScriptedDevice& d) {
             d.press(money.x, money.y, FROM_LEFT_2ND_BUTTON_PRESSED).release(money.x, money.y);
         }},
        {"a move without buttons", [&](test::ScriptedDevice& d) { d.move(money.x, money.y); }},
        {"a bare release", [&](test::ScriptedDevice& d) { d.release(money.x, money.y); }},
        {"focus and buffer-size records",
         [&](test::ScriptedDevice& d) {
             INPUT_RECORD focus{};
             focus.EventType = FOCUS_EVENT;
             INPUT_RECORD size{};
             size.EventType = WINDOW_BUFFER_SIZE_EVENT;
             INPUT_RECORD menu{};
             menu.EventType = MENU_EVENT;
             d.record(focus).record(size).record(menu);
         }},
        {"key releases only", [&](test::ScriptedDevice& d) { d.key_up('7').key_up(VK_BACK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.frames.clear();
        dev.sleeps.clear();
        dev.boxes.clear();
        const int clears_before = clears();
        type_into(kCardBox, "1");
        c.input(dev);
        dev.type("2");
        EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
        // The card box is still the active one and took both keys.
        EXPECT_TRUE(shows(last(), 32, 8, "12 "));
        EXPECT_EQ(colour(last(), kCardBox), 252);
        EXPECT_EQ(colour(last(), kMoneyBox), 249);
        EXPECT_TRUE(shows(last(), 32, 11, "  "));
        EXPECT_TRUE(dev.sleeps.empty());
        EXPECT_TRUE(dev.boxes.empty());
        EXPECT_EQ(clears() - clears_before, 1);
    }
}

TEST_F(FormLoop, ALeftPressCountsWhateverItsEventFlags) {
    for (DWORD flags : {static_cast<DWORD>(DOUBLE_CLICK), static_cast<DWORD>(MOUSE_MOVED)}) {
        SCOPED_TRACE(flags);
        dev.frames.clear();
        type_into(kCardBox, "1");
        dev.press(kMoneyBox.x, kMoneyBox.y, FROM_LEFT_1ST_BUTTON_PRESSED, flags)
            .release(kMoneyBox.x, kMoneyBox.y)
            .type("2");
        EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
        EXPECT_TRUE(shows(last(), 32, 8, "1 "));
        EXPECT_TRUE(shows(last(), 32, 11, "2 "));
        EXPECT_EQ(colour(last(), kMoneyBox), 252);
    }
}

TEST_F(FormLoop, AClickIsWholeOnlyWhenPressAndReleaseHitTheSameWidget) {
    Node* node = card(12345678, {100});
    // Pressed on confirm, released outside it: no payment, but the box lost its red.
    type_into(kCardBox, "112345678");
    type_into(kMoneyBox, "1");
    type_into(kDateBox, "20200701");
    dev.click(kMoneyConfirm.x, kMoneyConfirm.y, kNowhere.x, kNowhere.y);
    // Keys and moves while the button is held belong to no box.
    dev.press(kPlaceBox.x, kPlaceBox.y).type("x").move(kPlaceBox.x + 1, kPlaceBox.y, 1);
    dev.release(kPlaceBox.x, kPlaceBox.y).type("y");
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_TRUE(dev.sleeps.empty());
    EXPECT_EQ(node->card.get_money(), 100);
    EXPECT_EQ(colour(last(), kDateBox), 249);
    EXPECT_EQ(colour(last(), kPlaceBox), 252);
    EXPECT_TRUE(shows(last(), 32, 14, "y "));
}

TEST_F(FormLoop, ClicksDuringThePauseTakeEffectAfterIt) {
    Node* node = card(12345678, {100});
    money_form("112345678", "1");
    click(kPlaceBox).type("x");  // given while the panel stands
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    const test::Frame& pause = dev.last_sleep();
    EXPECT_EQ(rest_of_row(pause, 54, 20), u8"交易成功");
    EXPECT_TRUE(shows(pause, 32, 14, "canteen "));
    EXPECT_EQ(colour(pause, kPlaceBox), 249);
    const test::Frame& after = after_pause(0);
    EXPECT_EQ(rest_of_row(after, 54, 20), "");
    EXPECT_TRUE(shows(last(), 32, 14, "canteenx "));
    EXPECT_EQ(colour(last(), kPlaceBox), 252);
    EXPECT_EQ(node->card.get_money(), 99);
}

TEST_F(FormLoop, BoxesKeepTheirLimitAndBackspaceEdits) {
    type_into(kCardBox, "12345678901234567890");  // the card box takes 16
    dev.key(VK_BACK).type("x");
    type_into(kMoneyBox, "7").key(VK_BACK).key(VK_BACK);
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 32, 8, "123456789012345x "));
    EXPECT_TRUE(shows(last(), 32, 11, std::string(36, ' ')));
}

TEST_F(FormLoop, EachBoxOfTheMoneyFormsKeepsItsLimit) {
    struct Case {
        At box;
        int limit;
    };
    for (const Case& c : {Case{kCardBox, 16}, Case{kMoneyBox, 36}, Case{kPlaceBox, 36},
                          Case{kDateBox, 36}}) {
        SCOPED_TRACE(c.box.y);
        dev.frames.clear();
        type_into(c.box, std::string(static_cast<size_t>(c.limit) + 2, '7'));
        EXPECT_THROW(scene_student_recharge(), test::ScriptEnd);
        EXPECT_TRUE(shows(last(), 32, c.box.y, std::string(static_cast<size_t>(c.limit), '7') + " "));
    }
}

TEST_F(FormLoop, AFailedReadEndsTheProgramWithTheConsoleGivenBack) {
    // Reads: the press and release of the click, then the key's down and up records;
    // the read meant for the up record fails, and nothing reads again.
    type_into(kCardBox, "1");
    expect_end_at_failed_read(4, [] { scene_student_consume(); });
    EXPECT_TRUE(shows(test::screen(), 32, 8, "1 "));
    EXPECT_EQ(platform::console().font.dwFontSize.Y, 16);
}

class MenuLoop : public MachineScene {};

TEST_F(MenuLoop, OnlyAWholeLeftClickOnAButtonActsAndMissesDoNotRedraw) {
    dev.type("abc").key(VK_RETURN);
    dev.right_click(kRecharge.x, kRecharge.y);
    dev.wheel(kRecharge.x, kRecharge.y);
    click(kNowhere);
    dev.click(kRecharge.x, kRecharge.y, kConsume.x, kConsume.y);  // press on one, release on another
    dev.press(kRecharge.x, kRecharge.y, FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED)
        .release(kRecharge.x, kRecharge.y);
    dev.then([this] {
        EXPECT_EQ(clears(), 1);
        EXPECT_TRUE(shows(test::screen(), 5, 5, u8"> 机器操作 "));
    });
    click(kConsume);  // this one opens the payment form
    EXPECT_THROW(scene_machine_choice(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 机器操作 > 学生消费"));
    EXPECT_EQ(clears(), 2);
}

// Through the terminal's bytes: a terminal reports no button's state, so after presses
// of the middle and the right button whose releases never came, in the SGR and the X10
// form, a left click must still answer at once.
class TerminalClicks : public MachineScene {
protected:
    static std::string click_bytes(At at) {
        const std::string cell = std::to_string(at.x + 1) + ";" + std::to_string(at.y + 1);
        return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
    }
    const std::vector<std::string> held_ = {"\x1b[<1;50;5M", "\x1b[<2;50;5M", "\x1b[M!R%", "\x1b[M\"R%",
                                            "\x1b[<1;50;5M\x1b[<2;50;5M\x1b[M!R%"};
};

TEST_F(TerminalClicks, AButtonAnswersAfterPressesWhoseReleaseNeverCame) {
    for (const std::string& held : held_) {
        dev.terminal(held + click_bytes(kBack));
        EXPECT_NO_THROW(scene_machine_choice()) << testing::PrintToString(held);
    }
}

TEST_F(TerminalClicks, ATextBoxAnswersAfterPressesWhoseReleaseNeverCame) {
    for (const std::string& held : held_) {
        dev.terminal(held + click_bytes(kCardBox) + "5");
        EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
        EXPECT_TRUE(shows(last(), 32, 8, "5 ")) << testing::PrintToString(held);
    }
}

}  // namespace
}  // namespace machine_test
