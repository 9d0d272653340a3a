// The administrator's look-up, the card-operations menu, the freeze, unfreeze and
// reissue forms and the library list, driven through the scripted console.
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "administrator_test_fixture.h"
#include "screens/archive_boxes.h"

namespace admin_test {
namespace {

class Search : public AdministratorScene {
protected:
    // Only queues the typing and the confirm click in the script; nothing happens until a scene is
    // run, which then plays them in order.
    void look_up(const std::string& id) {
        type_into(kLookupBox, id);
        click(kLookupConfirm);
    }
};

TEST_F(Search, FoundShowsTheCardLineUnderTheAnswer) {
    card(123, "Wang");
    look_up("00000123");
    // The scene keeps reading scripted input and throws ScriptEnd once the script runs dry, so
    // every test that leaves the scene open expects that throw.
    EXPECT_THROW(scene_administrator_search(), test::ScriptEnd);
    // A found number raises no message box and no pause.
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_TRUE(dev.sleeps.empty());
    EXPECT_TRUE(shows(last(), kSearchResult.x, kSearchResult.y, u8"存在此人！"));
    // The student number as an integer; neither balance nor card number.
    EXPECT_EQ(trimmed_row(last(), 14), "Wang EE AI C2 123");
    // The typed number is still shown in the box at column 45, row 8, after the answer.
    EXPECT_TRUE(shows(last(), 45, 8, "00000123"));
}

// Number 0 belongs to the register's own root node, so "00000000" finds it. Its four texts are
// empty, so the card line is four separating blanks followed by "0". A number nobody holds leaves
// row 14 empty.
TEST_F(Search, TheSentinelAndNobody) {
    struct Case {
        const char* id;
        const char* answer;
        const char* line;
    };
    for (const Case& c : {Case{"00000000", u8"存在此人！", "    0"},
                          Case{"20219999", u8"不存在此人！", ""}}) {
        SCOPED_TRACE(c.id);
        // Cleared so that last() gives this case's own final screen.
        dev.frames.clear();
        look_up(c.id);
        EXPECT_THROW(scene_administrator_search(), test::ScriptEnd);
        EXPECT_TRUE(shows(last(), kSearchResult.x, kSearchResult.y, c.answer));
        EXPECT_EQ(trimmed_row(last(), 14), c.line);
    }
}

// Each case first gets a real answer with a valid look-up and then confirms a malformed number, to
// show that the format box also wipes what was on screen before.
TEST_F(Search, MalformedNumberGetsTheFormatBoxAndWipesTheEarlierAnswer) {
    card(12345678);
    // The cases are an empty box, seven digits, nine digits and a letter among eight. The box
    // accepts nine digits, so the refusal comes only on confirm.
    for (const char* typed : {"", "1234567", "123456789", "1234a678"}) {
        SCOPED_TRACE(typed);
        dev.boxes.clear();
        dev.frames.clear();
        look_up("12345678");
        click(kLookupBox);
        // Eight backspaces clear the eight digits typed by the look-up above.
        for (int i = 0; i < 8; ++i) dev.key(VK_BACK);
        dev.type(typed);
        click(kLookupConfirm);
        EXPECT_THROW(scene_administrator_search(), test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
        EXPECT_FALSE(contains(last(), u8"存在此人"));
        EXPECT_EQ(trimmed_row(last(), 14), "");
        // The trailing blank checks that nothing of the earlier "12345678" is left in the box.
        EXPECT_TRUE(shows(last(), 45, 8, std::string(typed) + " "));
    }
}

// Three confirms in a row: a found number, a missing one, then the found one again. A snapshot
// after each confirm shows how every answer overwrites the one before it.
TEST_F(Search, EachAnswerWipesTheOneBefore) {
    card(20210001, "Wang");
    std::vector<test::Snapshot> after(3);
    type_into(kLookupBox, "20210001");
    for (size_t i = 0; i < after.size(); ++i) {
        if (i > 0) {
            click(kLookupBox);
            for (int k = 0; k < 8; ++k) dev.key(VK_BACK);
            // The second pass types the missing number and the third types the original one back.
            dev.type(i == 1 ? "20219999" : "20210001");
        }
        click(kLookupConfirm);
        snap(after[i]);
    }
    EXPECT_THROW(scene_administrator_search(), test::ScriptEnd);
    EXPECT_EQ(test::rest_of_row(after[0], kSearchResult.x, kSearchResult.y), u8"存在此人！");
    EXPECT_EQ(test::rest_of_row(after[1], kSearchResult.x, kSearchResult.y), u8"不存在此人！");
    EXPECT_EQ(trimmed_row(after[1], 14), "");  // no card line left over
    // The shorter answer over the longer one.
    EXPECT_EQ(test::rest_of_row(after[2], kSearchResult.x, kSearchResult.y), u8"存在此人！");
    EXPECT_EQ(trimmed_row(after[2], 14), "Wang EE AI C2 20210001");
}

// Cancelling the exit confirmation must bring back the same form with the typed number still in
// its box.
TEST_F(Search, ExitConfirmationCancelledKeepsTheTypedNumber) {
    type_into(kLookupBox, "12345678");
    click(kClose);
    click(kSignOutNo);
    EXPECT_THROW(scene_administrator_search(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 管理员操作 > 查找学生资料"));
    EXPECT_TRUE(shows(last(), 45, 8, "12345678"));
}

class CardMenu : public AdministratorScene {};

// Each button opens its form. Typing "1" and taking a snapshot checks the form's caption and where
// its box text begins. The first back returns to the card menu and the second leaves it.
TEST_F(CardMenu, OpensTheThreeFormsAndRedrawsOnReturn) {
    struct Case {
        At button;
        const char* caption;
        int text_x;  // where the typed number begins
    };
    const std::vector<Case> cases = {
        {kFreeze, u8"> 管理员操作 > 校园卡操作 > 冻结校园卡", 40},
        {kUnfreeze, u8"> 管理员操作 > 校园卡操作 > 解冻校园卡", 40},
        {kReissue, u8"> 管理员操作 > 校园卡操作 > 补办校园卡", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        test::Snapshot opened, returned;
        click(c.button);
        type_into(kLookupBox, "1");
        snap(opened);
        click(kBack);
        snap(returned);
        click(kBack);
        // No throw is expected here, because the second back leaves the menu before the script
        // ends.
        scene_administrator_card();
        EXPECT_TRUE(shows(opened, 5, 5, c.caption));
        EXPECT_TRUE(shows(opened, c.text_x, 8, "1 "));
        // The trailing blanks show that the longer form caption was overwritten, not left partly
        // on screen.
        EXPECT_TRUE(shows(returned, 5, 5, u8"> 管理员操作 > 校园卡操作    "));
        EXPECT_TRUE(shows(returned, 57, 8, u8"冻结校园卡"));
        EXPECT_TRUE(shows(returned, 57, 12, u8"解冻校园卡"));
        EXPECT_TRUE(shows(returned, 57, 16, u8"补办校园卡"));
    }
}

class CardForms : public AdministratorScene {
protected:
    // Types the number, clicks "确认" once per answer wanted, and gives the screen after
    // each confirm.
    std::vector<test::Snapshot> confirm(const std::function<void()>& scene,
                                        const std::string& id, int times) {
        // One snapshot slot for each confirm wanted.
        std::vector<test::Snapshot> after(static_cast<size_t>(times));
        // Cleared so that frames from an earlier case in the same test do not count.
        dev.frames.clear();
        type_into(kLookupBox, id);
        // Each snap is queued in the script right after its confirm click and is filled in while
        // the scene plays.
        for (test::Snapshot& s : after) {
            click(kLookupConfirm);
            snap(s);
        }
        // The scene runs only here, after the whole script has been queued, and must end by
        // running out of input.
        EXPECT_THROW(scene(), test::ScriptEnd);
        // None of the card forms pause after an answer.
        EXPECT_TRUE(dev.sleeps.empty());
        return after;
    }
};

// The first confirm freezes the card. The second is refused because the card is already frozen,
// and the card stays frozen.
TEST_F(CardForms, FreezeThenFreezeAgain) {
    Node* node = card(20210001);
    const auto after = confirm(scene_administrator_freeze_card, "20210001", 2);
    EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, u8"该卡冻结成功"));
    EXPECT_TRUE(shows(after[1], kCardResult.x, kCardResult.y, u8"该卡已冻结，冻结失败!"));
    EXPECT_FALSE(contains(after[1], u8"冻结成功"));  // the first answer was wiped
    EXPECT_TRUE(node->card.get_lock());
}

TEST_F(CardForms, UnfreezeAFrozenCardThenAgain) {
    // The card starts active and frozen (the third argument is activation, the fourth is lock).
    Node* node = card(20210001, "Wang", true, true);
    const auto after = confirm(scene_administrator_unfreeze_card, "20210001", 2);
    EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, u8"该卡解冻成功"));
    EXPECT_TRUE(shows(after[1], kCardResult.x, kCardResult.y, u8"该卡已解冻，解冻失败!"));
    EXPECT_FALSE(node->card.get_lock());
}

// Each refused confirm must leave the lock as it was and the card number at its first value. That
// first value is 100000000 plus the student number, so 20210001 gives 120210001.
TEST_F(CardForms, RefusalsChangeNothing) {
    struct Case {
        const char* form;
        std::function<void()> scene;
        bool activation;
        bool lock;
        const char* answer;
    };
    // An inactive card is refused by both freeze and unfreeze whatever its lock. An active card
    // that is not frozen is refused by unfreeze and by reissue. The last case adds no card, so the
    // form must answer as for nobody.
    const std::vector<Case> cases = {
        {"freeze", scene_administrator_freeze_card, false, false, u8"请先激活该卡!!!"},
        {"freeze", scene_administrator_freeze_card, false, true, u8"请先激活该卡!!!"},
        {"unfreeze", scene_administrator_unfreeze_card, false, true, u8"请先激活该卡!!!"},
        {"unfreeze", scene_administrator_unfreeze_card, true, false, u8"该卡已解冻，解冻失败!"},
        {"reissue", scene_administrator_reissue_card, true, false, u8"原卡未冻结,补办失败!!！"},
        {"freeze", scene_administrator_freeze_card, true, false, nullptr},  // sanity: no card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + (c.activation ? " active" : " inactive") +
                     (c.lock ? " frozen" : " unfrozen"));
        // The register is rebuilt for each case, so the cards from the earlier cases are gone.
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
        // A null answer marks the case with no card at all.
        if (c.answer == nullptr) {
            const auto after = confirm(c.scene, "20210001", 1);
            EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, u8"不存在此人！"));
            continue;
        }
        Node* node = card(20210001, "Wang", c.activation, c.lock);
        const auto after = confirm(c.scene, "20210001", 1);
        EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, c.answer));
        EXPECT_EQ(node->card.get_lock(), c.lock);
        // A refused confirm never moves the card to its next number.
        EXPECT_EQ(node->card.get_num(), 120210001);
    }
}

// Each form first gives its long refusal, and then the not-found answer for a number nobody holds.
// The exact rest of the row must be the shorter text, with no tail of the longer one left.
TEST_F(CardForms, AShorterAnswerAfterALongerOneLeavesNothingOfIt) {
    struct Case {
        const char* form;
        std::function<void()> scene;
        bool activation;
        const char* longer;
    };
    const std::vector<Case> cases = {
        {"freeze", scene_administrator_freeze_card, false, u8"请先激活该卡!!!"},
        {"unfreeze", scene_administrator_unfreeze_card, true, u8"该卡已解冻，解冻失败!"},
        {"reissue", scene_administrator_reissue_card, true, u8"原卡未冻结,补办失败!!！"},
    };
    // Card 20210001 is inactive, for the freeze refusal. Card 20210002 is active and not frozen,
    // for the unfreeze and reissue refusals.
    card(20210001, "Wang", false);
    card(20210002, "Zhao", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        test::Snapshot longer, shorter;
        dev.frames.clear();
        type_into(kLookupBox, c.activation ? "20210002" : "20210001");
        click(kLookupConfirm);
        snap(longer);
        // One backspace replaces the last digit, so 20210001 or 20210002 becomes 20210009.
        click(kLookupBox).key(VK_BACK).type("9");  // nobody has 20210009
        click(kLookupConfirm);
        snap(shorter);
        EXPECT_THROW(c.scene(), test::ScriptEnd);
        EXPECT_EQ(test::rest_of_row(longer, kCardResult.x, kCardResult.y), c.longer);
        EXPECT_EQ(test::rest_of_row(shorter, kCardResult.x, kCardResult.y), u8"不存在此人！");
    }
}

// Eighteen digits are typed and each box keeps only the first sixteen. The two blanks after them
// check that no more were drawn. No confirm is clicked, so only the box's drawing is tested.
TEST_F(CardForms, TheNumberBoxesTakeSixteenCharacters) {
    struct Case {
        const char* form;
        std::function<void()> scene;
        int text_x;
    };
    const std::vector<Case> cases = {
        {"search", scene_administrator_search, 45},
        {"freeze", scene_administrator_freeze_card, 40},
        {"unfreeze", scene_administrator_unfreeze_card, 40},
        {"reissue", scene_administrator_reissue_card, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        dev.frames.clear();
        type_into(kLookupBox, "123456789012345678");
        EXPECT_THROW(c.scene(), test::ScriptEnd);
        // The search form's box begins at column 45, the freeze and unfreeze boxes at 40, and the
        // reissue box at 42.
        EXPECT_TRUE(shows(last(), c.text_x, 8, "1234567890123456  "));
    }
}

TEST_F(CardForms, MalformedNumberGetsTheFormatBox) {
    // An empty box, seven digits, nine digits and a letter each get one format box.
    for (const char* typed : {"", "2021000", "202100011", "2021000x"}) {
        SCOPED_TRACE(typed);
        dev.boxes.clear();
        confirm(scene_administrator_unfreeze_card, typed, 1);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        // Thirty blank cells where the answer would go: a malformed number puts nothing there.
        EXPECT_EQ(static_cast<const test::Snapshot&>(last()).text(kCardResult.x, kCardResult.y, 30), std::string(30, ' '));
    }
}

// Closing the form asks for confirmation at (38, 5). Cancelling redraws the freeze form with the
// number kept.
TEST_F(CardForms, FreezeFormExitOpensTheExitConfirmation) {
    test::Snapshot asked;
    type_into(kLookupBox, "20210001");
    click(kClose);
    snap(asked);
    click(kSignOutNo);
    EXPECT_THROW(scene_administrator_freeze_card(), test::ScriptEnd);
    EXPECT_TRUE(shows(asked, 38, 5, u8"真的要离开了吗QwQ"));
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 管理员操作 > 校园卡操作 > 冻结校园卡"));
    EXPECT_TRUE(shows(last(), 40, 8, "20210001"));
}

// A card that is active, frozen and outside, with money, one consume record, a password and a
// value. Reissue may change only its number and its lock.
TEST_F(CardForms, ReissueGivesTheNextCardNumberAndTheMachineKnowsOnlyThatOne) {
    Node* node = card(20210001, "Wang", true, true, false);
    node->card.change_money(42.5);
    node->consume_head = new Block(7.5, "canteen", 20210105);
    node->change_total_consume();
    const std::string token = node->card.get_password();
    const int value = node->card.get_value();

    // The first confirm reissues the card and unfreezes it. The second is refused because the new
    // card is no longer frozen.
    const auto after = confirm(scene_administrator_reissue_card, "20210001", 2);
    EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, u8"补办成功，原卡已作废！"));
    EXPECT_TRUE(shows(after[1], kCardResult.x, kCardResult.y, u8"原卡未冻结,补办失败!!！"));
    // Reissue adds 100000000 to the card number: 120210001 becomes 220210001.
    EXPECT_EQ(node->card.get_num(), 220210001);
    EXPECT_FALSE(node->card.get_lock());
    // Everything else stays.
    EXPECT_EQ(find(*root, 20210001), node);
    EXPECT_EQ(node->card.get_money(), 42.5);
    EXPECT_EQ(node->get_total_consume(), 1);
    ASSERT_NE(node->consume_head, nullptr);
    EXPECT_EQ(node->consume_head->get_site(), "canteen");
    EXPECT_TRUE(node->card.get_activation());
    EXPECT_FALSE(node->card.get_indoor());
    EXPECT_EQ(node->card.get_password(), token);
    EXPECT_EQ(node->card.get_value(), value);

    // Frozen again, reissued again: one more generation.
    node->card.change_lock();
    // A second reissue gives 320210001.
    confirm(scene_administrator_reissue_card, "20210001", 1);
    EXPECT_EQ(node->card.get_num(), 320210001);

    // The library gate answers the old numbers as void and lets the new one in.
    struct Case {
        const char* num;
        const char* answer;
    };
    // Only the newest card number opens the library gate. The two earlier numbers get the same
    // answer as a card that is lost or invalid.
    for (const Case& c : {Case{"120210001", u8"该卡已挂失或非法，请联系工作人员！"},
                          Case{"220210001", u8"该卡已挂失或非法，请联系工作人员！"},
                          Case{"320210001", u8"成功进入图书馆"}}) {
        SCOPED_TRACE(c.num);
        dev.frames.clear();
        // Clicks the gate's number box at (45, 8), types the card number, then clicks (45, 12) to
        // confirm.
        dev.click(45, 8).type(c.num).click(45, 12);
        EXPECT_THROW(scene_student_enter_library(), test::ScriptEnd);
        // The gate pauses to show its answer, so the answer is read from the last paused frame, at
        // (52, 12).
        ASSERT_FALSE(pauses().empty());
        EXPECT_TRUE(shows(*pauses().back(), 52, 12, c.answer));
    }
    // The one successful entry leaves the card marked as inside.
    EXPECT_TRUE(node->card.get_indoor());
}

// Reissue checks only the lock: an inactive frozen card is reissued, and it stays inactive.
TEST_F(CardForms, ReissueDoesNotAskForActivation) {
    Node* node = card(20210001, "Wang", false, true);
    const auto after = confirm(scene_administrator_reissue_card, "20210001", 1);
    EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, u8"补办成功，原卡已作废！"));
    EXPECT_EQ(node->card.get_num(), 220210001);
    EXPECT_FALSE(node->card.get_lock());
    EXPECT_FALSE(node->card.get_activation());
}

// The number after reissue is the old one plus 100000000. max - 100000000 reaches max exactly and
// is allowed. max - 99999999 would go one past max, so it is refused and the number and lock stay
// as they were.
TEST_F(CardForms, ReissueGoesUpToTheLargestCardNumberAndNoFurther) {
    // Only a doctored archive can hold such numbers; past the last one the sum would
    // overflow.
    const int64_t max = std::numeric_limits<int64_t>::max();
    struct Case {
        int id;
        int64_t num;
        const char* answer;
        int64_t after;
        bool frozen_after;
    };
    for (const Case& c :
         {Case{20210001, max - 100000000, u8"补办成功，原卡已作废！", max, false},
          Case{20210002, max - 99999999, u8"该卡已挂失或非法，请联系工作人员！", max - 99999999, true}}) {
        SCOPED_TRACE(c.num);
        // Both cards start frozen with the given card number, and the first case's success is what
        // unfreezes its card.
        Node* node = new Node("Wang", "EE", "AI", "C2", c.id, 0, true, c.num, false, true, "");
        // Links the new node into the register under the sentinel root.
        add(*root, *node);
        const auto after = confirm(scene_administrator_reissue_card, std::to_string(c.id), 1);
        EXPECT_TRUE(shows(after[0], kCardResult.x, kCardResult.y, c.answer));
        EXPECT_EQ(node->card.get_num(), c.after);
        EXPECT_EQ(node->card.get_lock(), c.frozen_after);
    }
}

class LibraryList : public AdministratorScene {};

TEST_F(LibraryList, NobodyInside) {
    // A card that is not inside must not be listed.
    card(20210001);  // outside
    EXPECT_THROW(scene_administrator_count_library_member(), test::ScriptEnd);
    // The list screen shows the title on row 3, the count on row 5 and the header on row 6. The
    // list itself begins on row 7.
    EXPECT_TRUE(shows(last(), 34, 3, u8"欢迎使用Nelk校园卡管理系统"));
    EXPECT_TRUE(shows(last(), 34, 5, u8"共 0条查询记录"));
    EXPECT_TRUE(shows(last(), 34, 6, u8"下面将展示仍在图书馆内的同学名单："));
    EXPECT_EQ(trimmed_row(last(), 7), "");
    // Unlike the other administrator screens, the list has no breadcrumb on row 5.
    EXPECT_EQ(trimmed_row(last(), 5).find(">"), std::string::npos);  // no breadcrumb
}

// Three of four cards are inside. After a cancelled exit the list is drawn again with the same
// three cards, not doubled.
TEST_F(LibraryList, ThreeInsideListedOnceAgainAfterACancelledExit) {
    card(20210003, "Zhao", true, false, true);
    card(20210001, "Qian", true, false, false);
    card(20210002, "Sun", true, false, true);
    card(20210004, "Li", false, true, true);  // frozen or not, inside is inside
    test::Snapshot first;
    snap(first);
    click(kClose);
    click(kSignOutNo);
    EXPECT_THROW(scene_administrator_count_library_member(), test::ScriptEnd);
    test::Snapshot again = last();
    // The list order is not asserted, so the rows are sorted before comparing.
    for (test::Snapshot* s : {&first, &again}) {
        EXPECT_TRUE(shows(*s, 34, 5, u8"共 3条查询记录"));
        std::vector<std::string> rows = {trimmed_row(*s, 7), trimmed_row(*s, 8),
                                         trimmed_row(*s, 9)};
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"Li EE AI C2 20210004",
                                                  "Sun EE AI C2 20210002",
                                                  "Zhao EE AI C2 20210003"}));
        // Nothing after the third row.
        EXPECT_EQ(trimmed_row(*s, 10), "");
    }
}

// A click at (40, 15), away from the buttons, leaves the list as it was. Back then ends the scene,
// so it returns without a throw.
TEST_F(LibraryList, BackReturnsAndOtherClicksKeepTheList) {
    card(20210001, "Zhao", true, false, true);
    test::Snapshot kept;
    dev.click(40, 15);
    snap(kept);
    click(kBack);
    scene_administrator_count_library_member();
    EXPECT_EQ(trimmed_row(kept, 7), "Zhao EE AI C2 20210001");
    EXPECT_TRUE(shows(kept, 34, 5, u8"共 1条查询记录"));
}

// Cards whose four texts hold a control byte each, as the import file or the archive may
// give them; each byte must stand in its own cell as '?'.
class ControlBytes : public AdministratorScene {
protected:
    // Each byte gets its own student number: 20210000 plus the byte as unsigned, so byte 7 gives
    // 20210007.
    static int id_of(char c) { return 20210000 + static_cast<unsigned char>(c); }
    // The texts are GBK, as the register holds them.
    static std::vector<std::string> texts(char c) {
        const std::string b(1, c);
        // The byte sits between two characters in each text, so a cell that is lost or doubled
        // moves the characters after it.
        return {"王" + b + "伟", "E" + b + "E", "A" + b + "I", "C" + b + "2"};
    }
    static std::string line_of(char c) {
        // The screen line expected, in UTF-8, with a single '?' where each byte was.
        return u8"王?伟 E?E A?I C?2 " + std::to_string(id_of(c));
    }
    // Adds a card whose four texts hold byte c, placing it inside the library or not as asked.
    Node* card_holding(char c, bool indoor) {
        const std::vector<std::string> t = texts(c);
        return test::add_card(root, t[0], id_of(c), 0, "", t[1], t[2], t[3], false, indoor, true);
    }
    // Reads back the four texts the register holds, in the order texts() builds them.
    static std::vector<std::string> texts_of(const Node* node) {
        const Student& s = node->card.get_student();
        return {s.get_name(), s.get_college(), s.get_major(), s.get_class_num()};
    }
};

// The look-up must draw one '?' per byte and nothing on row 15. The register must keep the raw
// bytes, and so must the archive written and loaded again.
TEST_F(ControlBytes, ALookUpShowsEachInOneCellAndTheRegisterAndItsArchiveKeepThem) {
    for (char c : test::control_bytes()) card_holding(c, false);
    for (char c : test::control_bytes()) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        dev.frames.clear();
        type_into(kLookupBox, std::to_string(id_of(c)));
        click(kLookupConfirm);
        EXPECT_THROW(scene_administrator_search(), test::ScriptEnd);
        EXPECT_EQ(test::rest_of_row(last(), kSearchResult.x, kSearchResult.y), u8"存在此人！");
        EXPECT_EQ(trimmed_row(last(), 14), line_of(c));
        // An empty next row shows that no byte broke the line onto another row.
        EXPECT_EQ(trimmed_row(last(), 15), "");
        EXPECT_EQ(texts_of(find(*root, id_of(c))), texts(c));
    }
    // The archive is written under a "data" directory, made here before export.
    std::filesystem::create_directory("data");
    ASSERT_TRUE(export_archive(root));
    delete_all(root);
    // The register is emptied down to a fresh root before loading, so each card found afterwards
    // can only have come from the archive.
    root = test::make_sentinel();
    load_archive(root);
    for (char c : test::control_bytes()) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        const Node* node = find(*root, id_of(c));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(texts_of(node), texts(c));
    }
}

// Two plain cards inside and one card holding the byte. The count must read three, the header must
// stay whole, and each row must keep to its own line.
TEST_F(ControlBytes, TheLibraryListShowsEachInOneCellBetweenWholeRows) {
    card(20200001, "Zhao", true, false, true);
    card(20200002, "Sun", true, false, true);
    for (char c : test::control_bytes()) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        Node* inside = card_holding(c, true);
        dev.frames.clear();
        EXPECT_THROW(scene_administrator_count_library_member(), test::ScriptEnd);
        EXPECT_TRUE(shows(last(), 34, 5, u8"共 3条查询记录"));
        EXPECT_EQ(test::rest_of_row(last(), 34, 6), u8"下面将展示仍在图书馆内的同学名单：");
        std::vector<std::string> rows = {trimmed_row(last(), 7), trimmed_row(last(), 8),
                                         trimmed_row(last(), 9)};
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"Sun EE AI C2 20200002", "Zhao EE AI C2 20200001",
                                                  line_of(c)}));
        EXPECT_EQ(trimmed_row(last(), 10), "");
        EXPECT_EQ(texts_of(inside), texts(c));
        // change_indoor flips the card back outside, so the next pass lists only its own byte card
        // with the two plain ones.
        inside->card.change_indoor();  // out again: the next case lists its own
    }
}

}  // namespace
}  // namespace admin_test
