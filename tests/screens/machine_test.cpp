// The card machine: its menu, the recharge and payment forms and the library gate,
// driven through the scripted console.
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace machine_test {
namespace {

// The three rows of a button as drawn on a cleared screen, from its left column.
std::vector<std::string> button_rows(const std::string& caption, int length) {
    // Builds a button's three rows as a cleared screen shows them: the top and bottom rows are a
    // corner, length minus two bars and a corner, and the middle row is a bar, a space, the
    // caption, padding and a bar. With length 8 and an empty caption, the top row has six bars
    // between its corners and the middle row has five spaces. The caption must fit in length minus
    // three cells; otherwise the padding count goes negative and std::string cannot be built with
    // it.
    std::string top = u8"┏", bottom = u8"┗";
    for (int i = 0; i < length - 2; ++i) {
        top += u8"━";
        bottom += u8"━";
    }
    top += u8"┓";
    bottom += u8"┛";
    const std::string middle =
        u8"┃ " + caption + std::string(length - 3 - cells_of(caption), ' ') + u8"┃";
    return {top, middle, bottom};
}

// One expected text: shows() must find it starting at cell (x, y) of a frame.
struct Expect {
    int x, y;
    std::string text;
};

// Pushes the button's three rows at rows y, y+1 and y+2, all from column x, so a button drawn at
// row 19 has its caption on row 20.
void add_button(std::vector<Expect>& v, int x, int y, const std::string& caption, int length) {
    const auto rows = button_rows(caption, length);
    for (int i = 0; i < 3; ++i) v.push_back({x, y + i, rows[i]});
}

// A text box as drawn on a cleared screen: frame from box_x, label and colon from x.
void add_box(std::vector<Expect>& v, int x, int y, const std::string& label, int box_length) {
    // The frame starts two cells past the label, which leaves room for the colon that the middle
    // row puts between them. For the money forms this puts the frame at column 30 and its text at
    // 32. That is the column range FormLoop's colour check covers and the text column the tests
    // read. For the gate form the text lands at 38.
    const int box_x = x + cells_of(label) + 2;
    const auto rows = button_rows("", box_length);
    v.push_back({box_x, y, rows[0]});
    v.push_back({x, y + 1, label + u8"：" + rows[1]});
    v.push_back({box_x, y + 2, rows[2]});
}

// The texts every machine scene shares: the title at row 3, the caption at (5,5), and two 8-wide
// buttons on rows 1 to 3. The exit button is at column 83 and the back button at column 2.
std::vector<Expect> standard(const std::string& caption) {
    std::vector<Expect> v = {{34, 3, u8"欢迎使用Nelk校园卡管理系统"}, {5, 5, caption}};
    add_button(v, 83, 1, u8"退出", 8);
    add_button(v, 2, 1, u8"返回", 8);
    return v;
}

// Four 40-wide boxes with frames on rows 7, 10, 13 and 16, so their text rows are 8, 11, 14 and
// 17. These are the rows of kCardBox through kDateBox. The confirm button's middle row is 20, the
// row of kMoneyConfirm.
std::vector<Expect> money_layout(const std::string& caption, const std::string& kind) {
    std::vector<Expect> v = standard(caption);
    add_box(v, 20, 7, u8"  卡号  ", 40);
    add_box(v, 20, 10, kind + u8"金额", 40);
    add_box(v, 20, 13, kind + u8"地点", 40);
    add_box(v, 20, 16, kind + u8"时间", 40);
    add_button(v, 44, 19, u8"确认", 8);
    return v;
}

// One 26-wide box whose text row is 8, and a confirm button whose middle row 12 holds
// kGateConfirm.
std::vector<Expect> gate_layout(const std::string& caption) {
    std::vector<Expect> v = standard(caption);
    add_box(v, 30, 7, u8"卡号", 26);
    add_button(v, 42, 11, u8"确认", 8);
    return v;
}

// Four 14-wide buttons at column 55 with middle rows 8, 12, 16 and 20, so kRecharge through kLeave
// at column 60 fall inside them.
std::vector<Expect> menu_layout() {
    std::vector<Expect> v = standard(u8"> 机器操作");
    add_button(v, 55, 7, u8" 学生充值 ", 14);
    add_button(v, 55, 11, u8" 学生消费 ", 14);
    add_button(v, 55, 15, u8"进入图书馆", 14);
    add_button(v, 55, 19, u8"离开图书馆", 14);
    return v;
}

// A scene to run with no scripted input, and every text its first drawing must hold.
struct SceneCase {
    const char* name;
    void (*scene)();
    std::vector<Expect> cells;
};

class MachineLayout : public MachineScene {};

// Each scene's first frame must show exactly the listed texts, and every one of its cells must
// carry attribute 249.
TEST_F(MachineLayout, EachSceneDrawsItsTextsAndWidgetsAtTheirCellsInBlue) {
    const std::vector<SceneCase> cases = {
        {"menu", scene_machine_choice, menu_layout()},
        {"recharge", scene_student_recharge, money_layout(u8"> 机器操作 > 学生充值", u8"充值")},
        {"payment", scene_student_consume, money_layout(u8"> 机器操作 > 学生消费", u8"消费")},
        {"entry", scene_student_enter_library, gate_layout(u8"> 机器操作 > 进入图书馆")},
        {"leave", scene_student_leave_library, gate_layout(u8"> 机器操作 > 离开图书馆")},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that last() is this scene's drawing and not one left by the previous case.
        dev.frames.clear();
        // No input is scripted, so the scene's first read runs into the end of the script and
        // throws.
        EXPECT_THROW(c.scene(), test::ScriptEnd);
        const test::Frame& f = last();
        // Each frame checked here is 94 by 25 cells.
        ASSERT_EQ(f.width, 94);
        ASSERT_EQ(f.height, 25);
        for (const Expect& e : c.cells) EXPECT_TRUE(shows(f, e.x, e.y, e.text));
        // Nothing else is on the screen, and all of it is blue on bright white.
        int non_blank = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                EXPECT_EQ(f.attr(x, y), 249) << "(" << x << "," << y << ")";
                if (filled_cell(f, x, y)) ++non_blank;
            }
        }
        // Counts the filled cells that lie inside the expected texts' spans, each span
        // cells_of(text) wide. A stray glyph anywhere else makes non_blank larger than this count.
        int expected_non_blank = 0;
        for (const Expect& e : c.cells)
            for (int x = e.x; x < e.x + cells_of(e.text); ++x)
                if (filled_cell(f, x, e.y)) ++expected_non_blank;
        EXPECT_EQ(non_blank, expected_non_blank) << f.dump();
    }
}

// The script opens each form and backs out of it. A last click on the menu's own back button ends
// the script.
TEST_F(MachineLayout, MenuOpensEachFormAndRedrawsWhenItReturns) {
    click(kRecharge);
    click(kBack);
    click(kConsume);
    click(kBack);
    click(kEnter);
    click(kBack);
    click(kLeave);
    click(kBack);
    click(kBack);
    // No ScriptEnd here: the final back click makes the menu return while no input is left to
    // read.
    scene_machine_choice();  // returns through its own "返回"
    std::vector<std::string> seen;
    // A scene can push several frames with the same caption, so only changes of caption are kept.
    // That leaves one entry for each visit.
    for (const test::Frame& f : dev.frames) {
        const std::string caption = rest_of_row(f, 5, 5);
        if (seen.empty() || seen.back() != caption) seen.push_back(caption);
    }
    const std::vector<std::string> expected = {
        u8"> 机器操作", u8"> 机器操作 > 学生充值",   u8"> 机器操作", u8"> 机器操作 > 学生消费",
        u8"> 机器操作", u8"> 机器操作 > 进入图书馆", u8"> 机器操作", u8"> 机器操作 > 离开图书馆",
        u8"> 机器操作"};
    EXPECT_EQ(seen, expected);
    // Every scripted record was read, so none of the clicks was skipped.
    EXPECT_EQ(dev.pending(), 0u);
}

// Text typed before leaving the form must be gone when the form opens again.
TEST_F(MachineLayout, ReturningDiscardsTheTypedText) {
    click(kConsume);
    type_into(kCardBox, "100000001");
    click(kBack);
    click(kConsume);
    EXPECT_THROW(scene_machine_choice(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 机器操作 > 学生消费"));
    // The card box's text row is blank across all 16 cells of the card box's limit.
    EXPECT_TRUE(shows(last(), 32, 8, std::string(16, ' ')));
}

// ---------------------------------------------------------------------------
// Refusals, in the order of the tests.

class MachineRefusal : public MachineScene {
protected:
    // The CardState fields are money, activation, lock and indoor, in that order. A card's number
    // here is 100000000 plus its id, so the tests type "1" before the id. Each card fails exactly
    // one of the checks that come first in turn, and it passes every check before that one.
    MachineRefusal() {
        Node* reissued = card(11111111, {0, false, true});  // old number typed below
        // Its number moves to 211111111, so the old number 111111111 that the tests type finds the
        // card but is refused as scrapped.
        reissued->card.change_num(211111111);
        card(22222222, {0, false, true});  // not activated (and frozen, and empty)
        card(33333333, {0, true, true});   // frozen (and empty)
        card(44444444, {10});              // balance too low for 600
        card(55555555, {1000});            // 600 is over the limit
        card(66666666, {1000, true, false, true});  // inside the library
    }

    // A card's fields and counters, compared with ==; the tests check that comparison with
    // EXPECT_TRUE.
    struct State {
        double money;
        bool lock, indoor, activation;
        int consumes, recharges;
        bool operator==(const State& o) const {
            return money == o.money && lock == o.lock && indoor == o.indoor &&
                   activation == o.activation && consumes == o.consumes &&
                   recharges == o.recharges;
        }
    };
    // Takes a snapshot of the six cards in the constructor's order. It also checks that no refusal
    // added a consume or recharge record.
    std::vector<State> register_state() const {
        std::vector<State> v;
        for (int id : {11111111, 22222222, 33333333, 44444444, 55555555, 66666666}) {
            const Node* n = find(*root, id);
            v.push_back({n->card.get_money(), n->card.get_lock(), n->card.get_indoor(),
                         n->card.get_activation(), n->get_total_consume(),
                         n->get_total_recharge()});
            EXPECT_EQ(n->consume_head, nullptr);
            EXPECT_EQ(n->recharge_head, nullptr);
        }
        return v;
    }
};

const char* const kNoFind = u8"不存在此人！";
const char* const kScrap = u8"该卡已挂失或非法，请联系工作人员！";
const char* const kActivate = u8"请先激活该卡!!!";
const char* const kFrozen = u8"该卡已冻结，请先解冻!";
const char* const kLow = u8"该卡余额不足，请先充值！";
const char* const kOver = u8"交易金额大于500元，交易失败！";
const char* const kDone = u8"交易成功";

// Six cards and six checks give the order: not found, scrapped, not activated, frozen, balance,
// limit. Card 22222222 is also frozen and empty, yet it shows the activation panel. Card 33333333
// is empty, yet it shows the frozen panel.
TEST_F(MachineRefusal, MoneyFormsShowTheFirstFailingTestForTwoSecondsThenRedraw) {
    struct Case {
        bool payment;
        const char* card;
        const char* panel;
    };
    const std::vector<Case> cases = {
        {true, "199999999", kNoFind},  {true, "111111111", kScrap}, {true, "122222222", kActivate},
        {true, "133333333", kFrozen},  {true, "144444444", kLow},   {true, "155555555", kOver},
        {false, "199999999", kNoFind}, {false, "111111111", kScrap},
        {false, "122222222", kActivate}, {false, "133333333", kFrozen},
        {false, "144444444", kOver},  // a recharge has no balance test
        {false, "155555555", kOver},
    };
    const std::vector<State> before = register_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payment ? "payment " : "recharge ") + c.card);
        dev.frames.clear();
        dev.sleeps.clear();
        // The amount is 600 in every case, above the 500 limit, so any card that passes the
        // earlier checks ends at the limit panel.
        money_form(c.card, "600");
        EXPECT_THROW(c.payment ? scene_student_consume() : scene_student_recharge(),
                     test::ScriptEnd);
        // Each refusal pauses exactly once, for 2000 ms.
        ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
        const test::Frame& pause = dev.last_sleep();
        EXPECT_EQ(rest_of_row(pause, kMoneyResult.x, kMoneyResult.y), c.panel);
        // Columns 52 and 53 of the result row stay blank during the pause, so the panel begins at
        // column 54.
        EXPECT_EQ(rest_of_row(pause, 52, kMoneyResult.y).substr(0, 2), "  ");
        // After the pause the panel is gone and the boxes hold what was typed.
        const test::Frame& after = after_pause(0);
        EXPECT_EQ(rest_of_row(after, 52, 20), "");
        EXPECT_TRUE(shows(after, 32, 8, c.card));
        EXPECT_TRUE(shows(after, 32, 11, "600 "));
        EXPECT_TRUE(shows(after, 32, 14, "canteen "));
        EXPECT_TRUE(shows(after, 32, 17, "20200701 "));
        EXPECT_TRUE(dev.boxes.empty());
        // A refusal changes no card field and no counter.
        EXPECT_TRUE(register_state() == before);
    }
}

// The same checks as the money forms, followed by the gate's own check on where the card is. The
// card with 66666666 is inside, so it cannot enter; the card with 55555555 is outside, so it
// cannot leave.
TEST_F(MachineRefusal, GateFormsShowTheFirstFailingTestAtTheirCell) {
    struct Case {
        bool entering;
        const char* card;
        const char* panel;
    };
    const std::vector<Case> cases = {
        {true, "199999999", kNoFind},
        {true, "111111111", kScrap},
        {true, "122222222", kActivate},
        {true, "133333333", kFrozen},
        {true, "166666666", u8"该同学已在图书馆内，请勿重复进入！"},
        {false, "199999999", kNoFind},
        {false, "111111111", kScrap},
        {false, "122222222", kActivate},
        {false, "133333333", kFrozen},
        {false, "155555555", u8"该同学已离开图书馆内，请勿重复离开！"},
    };
    const std::vector<State> before = register_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entering ? "entry " : "leave ") + c.card);
        dev.frames.clear();
        dev.sleeps.clear();
        gate_form(c.card);
        EXPECT_THROW(c.entering ? scene_student_enter_library() : scene_student_leave_library(),
                     test::ScriptEnd);
        ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
        const test::Frame& pause = dev.last_sleep();
        EXPECT_EQ(rest_of_row(pause, kGateResult.x, kGateResult.y), c.panel);
        EXPECT_EQ(cells(pause, 50, 12, 2), "  ");
        const test::Frame& after = after_pause(0);
        EXPECT_EQ(rest_of_row(after, 50, 12), "");
        // The gate box keeps the typed number at its text column, 38.
        EXPECT_TRUE(shows(after, 38, 8, c.card));
        EXPECT_TRUE(register_state() == before);
    }
}

// 100000000 is the card number that the 100000000-plus-id pattern gives for id 0. Here it reaches
// the root node, which is refused at the activation check. Its money and its indoor flag stay
// unchanged.
TEST_F(MachineRefusal, TheSentinelCardIsLikeAnyOtherAndNeverActivated) {
    for (void (*scene)() : {scene_student_consume, scene_student_recharge}) {
        dev.frames.clear();
        money_form("100000000", "1");
        EXPECT_THROW(scene(), test::ScriptEnd);
        EXPECT_EQ(rest_of_row(dev.last_sleep(), 54, 20), kActivate);
    }
    dev.frames.clear();
    gate_form("100000000");
    EXPECT_THROW(scene_student_enter_library(), test::ScriptEnd);
    EXPECT_EQ(rest_of_row(dev.last_sleep(), 52, 12), kActivate);
    EXPECT_EQ(root->card.get_money(), 0);
    EXPECT_EQ(root->card.get_indoor(), false);
}

// A malformed field gets a message box instead of a panel. The test expects no pause, the form
// redrawn with the typed text, and an empty result row. The card must be nine digits. The amount
// must be a non-negative decimal with at most one point. The date must be exactly eight digits.
TEST_F(MachineRefusal, MalformedFieldsGetTheFormatBoxAndARedrawWithTheTypedText) {
    struct Case {
        bool payment;
        const char* card;
        const char* money;
        const char* date;
    };
    const std::vector<Case> cases = {
        {true, "", "10", "20200701"},
        {true, "15555555", "10", "20200701"},  // 8 digits: a student number, not a card
        {true, "15555555a", "10", "20200701"},
        {true, "155555555", "", "20200701"},
        {true, "155555555", "1.2.3", "20200701"},
        {true, "155555555", "-5", "20200701"},
        {true, "155555555", "1,5", "20200701"},
        {true, "155555555", "10", ""},
        {true, "155555555", "10", "2020071"},
        {true, "155555555", "10", "202007011"},
        {true, "155555555", "10", "2020/7/1"},
        {false, "", "", ""},
        {false, "155555555", "5e2", "20200701"},
        {false, "155555555", "10", "2020070a"},
    };
    const std::vector<State> before = register_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " / " + c.money + " / " + c.date);
        dev.frames.clear();
        dev.boxes.clear();
        dev.sleeps.clear();
        // An empty field is not typed into at all, so its box is never clicked.
        if (*c.card) type_into(kCardBox, c.card);
        if (*c.money) type_into(kMoneyBox, c.money);
        if (*c.date) type_into(kDateBox, c.date);
        click(kMoneyConfirm);
        EXPECT_THROW(c.payment ? scene_student_consume() : scene_student_recharge(),
                     test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
        EXPECT_EQ(dev.boxes[0].type, static_cast<UINT>(MB_OK));
        EXPECT_TRUE(dev.sleeps.empty());
        // Each box still holds its typed text, followed by the blank cell after it.
        EXPECT_TRUE(shows(last(), 32, 8, std::string(c.card) + " "));
        EXPECT_TRUE(shows(last(), 32, 11, std::string(c.money) + " "));
        EXPECT_TRUE(shows(last(), 32, 17, std::string(c.date) + " "));
        EXPECT_EQ(rest_of_row(last(), 52, 20), "");
        EXPECT_TRUE(register_state() == before);
    }
    // The gate's box takes 20 digits, more than a card number can hold.
    for (const char* typed : {"", "16666666", "9223372036854775808", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        dev.frames.clear();
        dev.boxes.clear();
        if (*typed) type_into(kGateBox, typed);
        click(kGateConfirm);
        EXPECT_THROW(scene_student_leave_library(), test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        EXPECT_TRUE(shows(last(), 38, 8, std::string(typed) + " "));
    }
    // The largest card number passes the check and finds nobody.
    dev.frames.clear();
    dev.boxes.clear();
    // 9223372036854775807, the signed 64-bit maximum, passes the format check and reaches the
    // lookup, which gives the not-found panel.
    gate_form("9223372036854775807");
    EXPECT_THROW(scene_student_leave_library(), test::ScriptEnd);
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_EQ(rest_of_row(dev.last_sleep(), 52, 12), kNoFind);
    EXPECT_TRUE(register_state() == before);
}

// ---------------------------------------------------------------------------
// Amounts.

class MachineMoney : public MachineScene {
protected:
    // One visit to a money form; answers the panel shown during its pause.
    std::string visit(bool payment, const std::string& card_num, const std::string& amount,
                      const std::string& place = "canteen", const std::string& date = "20200701") {
        // Cleared so that last_sleep() and the single expected pause belong to this visit alone.
        dev.frames.clear();
        dev.sleeps.clear();
        money_form(card_num, amount, place, date);
        EXPECT_THROW(payment ? scene_student_consume() : scene_student_recharge(),
                     test::ScriptEnd);
        EXPECT_EQ(dev.sleeps, std::vector<DWORD>{2000});
        return rest_of_row(dev.last_sleep(), 54, 20);
    }
};

// Both bounds are inclusive: paying the whole balance succeeds, and so does an amount of exactly
// 500. Any cent more is refused. When an amount breaks both, the balance panel wins because the
// balance is checked first. A lone point counts as 0 and still leaves a record.
TEST_F(MachineMoney, BalanceAndLimitEdges) {
    struct Case {
        bool payment;
        double balance;
        const char* amount;
        const char* panel;
        double after;
        double recorded;  // negative: no record
    };
    const std::vector<Case> cases = {
        {true, 30, "30", kDone, 0, 30},            // exactly the balance
        {true, 30, "30.01", kLow, 30, -1},         // one cent more
        {true, 30.5, "30.50", kDone, 0, 30.5},
        {true, 1000, "500", kDone, 500, 500},      // the limit itself
        {true, 1000, "500.00", kDone, 500, 500},
        {true, 1000, "500.01", kOver, 1000, -1},
        {true, 100, "600", kLow, 100, -1},         // over both: the balance panel
        {true, 5, ".", kDone, 5, 0},               // a lone point is 0
        {true, 5, "0", kDone, 5, 0},
        {true, 0, "0", kDone, 0, 0},
        {true, 0, "0.01", kLow, 0, -1},
        {true, 12.34, "0012.340", kDone, 0, 12.34},
        {false, 0, "500", kDone, 500, 500},
        {false, 0, "500.00", kDone, 500, 500},
        {false, 0, "500.01", kOver, 0, -1},
        {false, 1e6, "1.", kDone, 1e6 + 1, 1},     // no ceiling for the balance
        {false, 7, ".", kDone, 7, 0},
        {false, 7, "0", kDone, 7, 0},
    };
    // Each case gets a fresh card from id 10000001 upward, so every record list starts empty. Card
    // number = 100000000 + id, so id 10000001 is typed as 110000001.
    int id = 10000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payment ? "pay " : "recharge ") + c.amount + " of " +
                     std::to_string(c.balance));
        Node* node = card(++id, {c.balance});
        const std::string num = std::to_string(100000000 + id);
        EXPECT_EQ(visit(c.payment, num, c.amount), c.panel);
        EXPECT_EQ(node->card.get_money(), c.after);
        const std::vector<Record> list = records(c.payment ? node->consume_head : node->recharge_head);
        // A payment never touches the recharge list, and a recharge never touches the consume
        // list.
        const std::vector<Record> other = records(c.payment ? node->recharge_head : node->consume_head);
        EXPECT_TRUE(other.empty());
        // A negative recorded value stands for a refusal: no record is added and both counters
        // stay at zero.
        if (c.recorded < 0) {
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(node->get_total_consume() + node->get_total_recharge(), 0);
        } else {
            // A record holds the amount, the place and the date.
            EXPECT_EQ(list, (std::vector<Record>{{c.recorded, "canteen", 20200701}}));
            EXPECT_EQ(c.payment ? node->get_total_consume() : node->get_total_recharge(), 1);
            EXPECT_EQ(c.payment ? node->get_total_recharge() : node->get_total_consume(), 0);
        }
    }
}

// The date is not checked as a calendar date, so month 13 and all zeros both pass. Money ends at
// 100 - 1 - 2 + 3. The consume list holds the later payment first.
TEST_F(MachineMoney, PlaceMayBeEmptyOrAnyTextAndTheDateAnyEightDigits) {
    Node* node = card(12345678, {100});
    EXPECT_EQ(visit(true, "112345678", "1", "", "20201399"), kDone);
    EXPECT_EQ(visit(true, "112345678", "2", "No.1 canteen, 2F!", "00000000"), kDone);
    EXPECT_EQ(visit(false, "112345678", "3", "~`[]{}|\\'\"", "99999999"), kDone);
    EXPECT_EQ(records(node->consume_head),
              (std::vector<Record>{{2, "No.1 canteen, 2F!", 0}, {1, "", 20201399}}));
    EXPECT_EQ(records(node->recharge_head), (std::vector<Record>{{3, "~`[]{}|\\'\"", 99999999}}));
    EXPECT_EQ(node->card.get_money(), 100);
}

// The form keeps its text after a success, so a second click pays again: 100 - 30 - 30 = 40.
TEST_F(MachineMoney, ASecondClickRepeatsThePayment) {
    Node* node = card(12345678, {100});
    money_form("112345678", "30");
    click(kMoneyConfirm);
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    ASSERT_EQ(dev.sleeps, (std::vector<DWORD>{2000, 2000}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rest_of_row(*pauses()[i], 54, 20), kDone);
        // After each pause the amount box still reads 30.
        EXPECT_TRUE(shows(after_pause(i), 32, 11, "30 "));
    }
    EXPECT_EQ(node->card.get_money(), 40);
    EXPECT_EQ(node->get_total_consume(), 2);
    EXPECT_EQ(records(node->consume_head),
              (std::vector<Record>{{30, "canteen", 20200701}, {30, "canteen", 20200701}}));
    // A third click finds the balance too low.
    dev.frames.clear();
    dev.sleeps.clear();
    // Two more clicks on 40: the first pays, leaving 10, and the second finds 10 below 30 and is
    // refused.
    money_form("112345678", "30");
    click(kMoneyConfirm);
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_EQ(rest_of_row(*pauses()[0], 54, 20), kDone);
    EXPECT_EQ(rest_of_row(*pauses()[1], 54, 20), kLow);
    EXPECT_EQ(node->card.get_money(), 10);
    EXPECT_EQ(node->get_total_consume(), 3);
}

// A card made with no money takes a recharge of 100 and then a payment of 30, ending at 70.
TEST_F(MachineMoney, RechargeThenPaymentOnANewCard) {
    Node* node = card(20200001);
    EXPECT_EQ(visit(false, "120200001", "100", "bank", "20200701"), kDone);
    EXPECT_EQ(visit(true, "120200001", "30", "shop", "20200702"), kDone);
    EXPECT_EQ(node->card.get_money(), 70);
    EXPECT_EQ(records(node->recharge_head), (std::vector<Record>{{100, "bank", 20200701}}));
    EXPECT_EQ(records(node->consume_head), (std::vector<Record>{{30, "shop", 20200702}}));
    EXPECT_EQ(node->get_total_recharge(), 1);
    EXPECT_EQ(node->get_total_consume(), 1);
}

// Sums of decimal amounts that a double holds only nearly still pay out exactly.
TEST_F(MachineMoney, TheBalanceIsPaidOutToTheLastCent) {
    // In plain double arithmetic 0.1 + 0.2 is not the double 0.3. These exact comparisons
    // therefore require the stored balance to come out as the nearest double to the decimal sum.
    Node* a = card(20200001);
    EXPECT_EQ(visit(false, "120200001", "0.1"), kDone);
    EXPECT_EQ(visit(false, "120200001", "0.2"), kDone);
    EXPECT_EQ(a->card.get_money(), 0.3);
    EXPECT_EQ(visit(true, "120200001", "0.3"), kDone);
    EXPECT_EQ(a->card.get_money(), 0);

    Node* b = card(20200002);
    EXPECT_EQ(visit(false, "120200002", "0.3"), kDone);
    EXPECT_EQ(visit(true, "120200002", "0.1"), kDone);
    EXPECT_EQ(b->card.get_money(), 0.2);
    EXPECT_EQ(visit(true, "120200002", "0.2"), kDone);
    EXPECT_EQ(b->card.get_money(), 0);
    // The balance is now exactly 0, so even one cent is refused. The consume counter stays at the
    // two payments.
    EXPECT_EQ(visit(true, "120200002", "0.01"), kLow);
    EXPECT_EQ(b->get_total_consume(), 2);
}

// ---------------------------------------------------------------------------
// The library gate.

class MachineGate : public MachineScene {
protected:
    // One gate visit: it checks that there was a single 2000 ms pause and returns the panel shown
    // at (52,12).
    std::string pass(bool entering, const std::string& card_num) {
        dev.frames.clear();
        dev.sleeps.clear();
        gate_form(card_num);
        EXPECT_THROW(entering ? scene_student_enter_library() : scene_student_leave_library(),
                     test::ScriptEnd);
        EXPECT_EQ(dev.sleeps, std::vector<DWORD>{2000});
        return rest_of_row(dev.last_sleep(), 52, 12);
    }
};

const char* const kIn = u8"成功进入图书馆";
const char* const kInTwice = u8"该同学已在图书馆内，请勿重复进入！";
const char* const kOut = u8"成功离开图书馆";
const char* const kOutTwice = u8"该同学已离开图书馆内，请勿重复离开！";

// The card starts outside, so leaving is refused first. After that, each success flips the indoor
// flag and each repeat is refused. The flag is tracked from the panel shown at each step. The gate
// moves no money and adds no record.
TEST_F(MachineGate, EnterAndLeaveInTurn) {
    Node* node = card(12345678);
    const std::vector<std::pair<bool, const char*>> steps = {
        {false, kOutTwice}, {true, kIn}, {true, kInTwice}, {false, kOut}, {false, kOutTwice},
        {true, kIn}};
    bool inside = false;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.second);
        EXPECT_EQ(pass(step.first, "112345678"), step.second);
        if (step.second == kIn) inside = true;
        if (step.second == kOut) inside = false;
        EXPECT_EQ(node->card.get_indoor(), inside);
    }
    EXPECT_EQ(node->card.get_money(), 0);
    EXPECT_EQ(node->get_total_consume() + node->get_total_recharge(), 0);
}

// The second click repeats the entry and is refused, since the card is already inside. The box
// still shows the number after that second pause.
TEST_F(MachineGate, ASecondClickAtTheEntryIsRefused) {
    Node* node = card(12345678);
    gate_form("112345678");
    click(kGateConfirm);
    EXPECT_THROW(scene_student_enter_library(), test::ScriptEnd);
    ASSERT_EQ(pauses().size(), 2u);
    EXPECT_EQ(rest_of_row(*pauses()[0], 52, 12), kIn);
    EXPECT_EQ(rest_of_row(*pauses()[1], 52, 12), kInTwice);
    EXPECT_TRUE(shows(after_pause(1), 38, 8, "112345678 "));
    EXPECT_TRUE(node->card.get_indoor());
}

TEST_F(MachineGate, AFrozenCardStaysInsideUntilUnfrozen) {
    // Activated, frozen and inside: the frozen check comes before the leave check, so the card
    // cannot get out.
    Node* node = card(12345678, {0, true, true, true});
    EXPECT_EQ(pass(false, "112345678"), kFrozen);
    EXPECT_TRUE(node->card.get_indoor());
    // Unfreezing is done on the card directly; the next attempt to leave then succeeds.
    node->card.change_lock();
    EXPECT_EQ(pass(false, "112345678"), kOut);
    EXPECT_FALSE(node->card.get_indoor());
}

// One card outside and one inside, both not activated. Neither can move, because activation is
// checked before the gate's own check.
TEST_F(MachineGate, ACardNotActivatedCanNeitherEnterNorLeave) {
    Node* out = card(12345678, {0, false});
    Node* in = card(12345679, {0, false, false, true});
    EXPECT_EQ(pass(true, "112345678"), kActivate);
    EXPECT_EQ(pass(false, "112345679"), kActivate);
    EXPECT_FALSE(out->card.get_indoor());
    EXPECT_TRUE(in->card.get_indoor());
}

TEST_F(MachineGate, AReissuedCardPassesOnlyWithItsNewNumberAndKeepsItsPlace) {
    Node* node = card(12345678);
    EXPECT_EQ(pass(true, "112345678"), kIn);
    // After the number changes, the old number is refused as scrapped. The new number still sees
    // the card inside, since the reissue left its indoor flag as it was.
    node->card.change_num(212345678);  // as the reissue leaves it
    EXPECT_EQ(pass(false, "112345678"), kScrap);
    EXPECT_EQ(pass(true, "112345678"), kScrap);
    EXPECT_TRUE(node->card.get_indoor());
    EXPECT_EQ(pass(true, "212345678"), kInTwice);
    EXPECT_EQ(pass(false, "212345678"), kOut);
    EXPECT_FALSE(node->card.get_indoor());
    // The money forms treat the old number alike.
    dev.frames.clear();
    // The recharge form refuses the old number at the same check and adds no money.
    money_form("112345678", "5");
    EXPECT_THROW(scene_student_recharge(), test::ScriptEnd);
    EXPECT_EQ(rest_of_row(dev.last_sleep(), 54, 20), kScrap);
    EXPECT_EQ(node->card.get_money(), 0);
}

// The gate reads its box as a number, so 13 typed characters with leading zeros reach card
// 112345678.
TEST_F(MachineGate, LeadingZerosOfTheCardNumberAreNotKept) {
    Node* node = card(12345678);
    EXPECT_EQ(pass(true, "0000112345678"), kIn);
    EXPECT_TRUE(node->card.get_indoor());
}

}  // namespace
}  // namespace machine_test
