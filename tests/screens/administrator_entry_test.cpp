// The administrator menu, the import menu, the hand-entry form and the file import,
// driven through the scripted console.
#include <string>
#include <vector>

#include "administrator_test_fixture.h"

namespace admin_test {
namespace {

class AdministratorMenu : public AdministratorScene {};

// Each menu button opens its scene, back returns to the administrator menu, and a second back ends
// that menu. The statistics screen has no breadcrumb, so it is known by its list header at (34,
// 6).
TEST_F(AdministratorMenu, EachButtonOpensItsSceneAndTheMenuRedrawsOnReturn) {
    struct Case {
        At button;
        At cell;            // where the opened scene shows itself
        const char* text;
    };
    const std::vector<Case> cases = {
        {kImport, {5, 5}, u8"> 管理员操作 > 导入学生资料"},
        {kSearch, {5, 5}, u8"> 管理员操作 > 查找学生资料"},
        {kCard, {5, 5}, u8"> 管理员操作 > 校园卡操作"},
        {kStatistics, {34, 6}, u8"下面将展示仍在图书馆内的同学名单："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dev.frames.clear();
        test::Snapshot opened, returned;
        click(c.button);
        snap(opened);
        click(kBack);
        snap(returned);
        click(kBack);
        // No throw is expected here, because the second back leaves the menu before the script
        // ends.
        scene_administrator_choice();  // its own "返回" ends it
        EXPECT_TRUE(shows(opened, c.cell.x, c.cell.y, c.text));
        // The trailing blanks show that the longer breadcrumb of the opened scene was overwritten.
        EXPECT_TRUE(shows(returned, 5, 5, u8"> 管理员操作    "));
        // The four labels are padded to one width, so a redraw covers each label cell by cell.
        EXPECT_TRUE(shows(returned, 57, 8, u8"  导入学生资料  "));
        EXPECT_TRUE(shows(returned, 57, 12, u8"  查找学生资料  "));
        EXPECT_TRUE(shows(returned, 57, 16, u8"   校园卡操作   "));
        EXPECT_TRUE(shows(returned, 57, 20, u8"统计图书馆内同学"));
        EXPECT_TRUE(shows(returned, 34, 3, u8"欢迎使用Nelk校园卡管理系统"));
    }
}

// Cancelling the exit confirmation redraws the menu and does not exit.
TEST_F(AdministratorMenu, ExitConfirmationCancelledRedrawsTheMenu) {
    test::Snapshot asked;
    click(kClose);
    snap(asked);
    click(kSignOutNo);
    EXPECT_THROW(scene_administrator_choice(), test::ScriptEnd);
    EXPECT_TRUE(shows(asked, 38, 5, u8"真的要离开了吗QwQ"));
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 管理员操作"));
    EXPECT_TRUE(dev.exits.empty());
}

// Opens the hand-entry form and the file import in turn. Each back returns to the import menu, and
// the last back ends it, so the scene returns normally.
TEST_F(AdministratorMenu, ImportMenuOffersBothWaysAndReturns) {
    test::Snapshot byhand, byfile, menu;
    snap(menu);
    click(kByHand);
    snap(byhand);
    click(kBack);
    click(kByFile);
    snap(byfile);
    click(kBack);
    click(kBack);
    scene_administrator_import();
    EXPECT_TRUE(shows(menu, 57, 8, u8"手动导入"));
    EXPECT_TRUE(shows(menu, 57, 12, u8"文件导入"));
    EXPECT_TRUE(shows(byhand, 5, 5, u8"> 管理员操作 > 导入学生资料 > 手动导入"));
    EXPECT_TRUE(shows(byfile, 5, 5, u8"> 管理员操作 > 导入学生资料 > 文件导入"));
}

class HandEntry : public AdministratorScene {
protected:
    struct Texts {
        std::string name, school, major, Class, id;
    };
    // Empty fields are skipped, so an empty text means the box is never touched.
    void fill(const Texts& t) {
        if (!t.name.empty()) type_into(kName, t.name);
        if (!t.school.empty()) type_into(kSchool, t.school);
        if (!t.major.empty()) type_into(kMajor, t.major);
        if (!t.Class.empty()) type_into(kClass, t.Class);
        if (!t.id.empty()) type_into(kId, t.id);
    }
};

// Every malformed entry gets exactly one format box, no pause and no new card. Only the sentinel
// stays in the register, so its size is 1.
TEST_F(HandEntry, AnyMalformedFieldGetsOneFormatBoxAndAddsNothing) {
    const Texts good{"Li", "CS", "SE", "C1", "20210001"};
    std::vector<Texts> cases = {
        {"", "", "", "", ""},           // everything empty
        {"Li", "CS", "SE", "C1", ""},   // no student number
        {"Li", "CS", "SE", "C1", "2021000"},
        {"Li", "CS", "SE", "C1", "2021a001"},
        {"", "", "", "", "2021a00"},    // several faults: still one box
    };
    // Adds four more cases, each the good entry with one of the four text fields left blank.
    for (int blank = 0; blank < 4; ++blank) {
        Texts t = good;
        std::string* fields[] = {&t.name, &t.school, &t.major, &t.Class};
        fields[blank]->clear();
        cases.push_back(t);
    }
    for (const Texts& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.school + "|" + c.major + "|" + c.Class + "|" + c.id);
        dev.boxes.clear();
        dev.frames.clear();
        dev.sleeps.clear();
        fill(c);
        click(kEntryConfirm);
        EXPECT_THROW(scene_administrator_import_byhand(), test::ScriptEnd);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"格式错误");
        EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
        EXPECT_TRUE(dev.sleeps.empty());
        // The count includes the root node, so 1 means nothing was added.
        EXPECT_EQ(register_size(), 1u);
        // Redrawn with the typed texts and no panel.
        EXPECT_TRUE(shows(last(), 5, 5, u8"> 管理员操作 > 导入学生资料 > 手动导入"));
        EXPECT_TRUE(shows(last(), kEntryText, 8, c.name + " "));
        EXPECT_TRUE(shows(last(), kEntryText, 20, c.id + " "));
        // The result panel never appears after a format refusal.
        EXPECT_FALSE(contains(last(), u8"添加"));
    }
}

// The first confirm adds the student and pauses 2000 ms on its answer. The second confirm finds
// the number already held and is refused. Neither confirm raises a message box.
TEST_F(HandEntry, ConfirmTwiceAddsOnceThenRefusesTheSameNumber) {
    fill({"Li Ming", "CS", "SE", "C1", "00012345"});
    click(kEntryConfirm);
    click(kEntryConfirm);
    EXPECT_THROW(scene_administrator_import_byhand(), test::ScriptEnd);
    EXPECT_TRUE(dev.boxes.empty());
    const std::vector<const test::Frame*> paused = pauses();
    ASSERT_EQ(paused.size(), 2u);
    EXPECT_EQ(paused[0]->ms, 2000u);
    EXPECT_TRUE(shows(*paused[0], kEntryResult.x, kEntryResult.y, u8"成功添加该同学"));
    EXPECT_TRUE(shows(*paused[1], kEntryResult.x, kEntryResult.y, u8"该学号已存在，添加失败"));
    // The redraw after the pause wipes the panel and keeps the texts.
    EXPECT_FALSE(contains(last(), u8"添加"));
    EXPECT_TRUE(shows(last(), kEntryText, 8, u8"Li Ming "));

    // Exactly one card, with id 12345: the leading zeros of "00012345" are dropped.
    const std::vector<Node*> added = cards_with(12345);
    ASSERT_EQ(added.size(), 1u);
    const Card& card = added[0]->card;
    EXPECT_EQ(card.get_student().get_name(), "Li Ming");  // blanks kept as typed
    EXPECT_EQ(card.get_student().get_college(), "CS");
    EXPECT_EQ(card.get_student().get_major(), "SE");
    EXPECT_EQ(card.get_student().get_class_num(), "C1");
    // A new card's number is 100000000 plus the student number, so 12345 gives 100012345.
    EXPECT_EQ(card.get_num(), 100012345);
    EXPECT_EQ(card.get_money(), 0);
    EXPECT_FALSE(card.get_activation());
    EXPECT_FALSE(card.get_lock());
    EXPECT_EQ(find(*root, 12345), added[0]);
}

// "00000000" reads as 0, the root's number, and "00000123" reads as the existing 123. Both are
// refused, and the register keeps its two nodes.
TEST_F(HandEntry, NumbersAlreadyHeldAreRefused) {
    card(123);  // as the import or the archive would bring it: no leading zeros
    struct Case {
        const char* id;
        int number;
    };
    for (const Case& c : {Case{"00000000", 0}, Case{"00000123", 123}}) {
        SCOPED_TRACE(c.id);
        dev.frames.clear();
        fill({"Li", "CS", "SE", "C1", c.id});
        click(kEntryConfirm);
        EXPECT_THROW(scene_administrator_import_byhand(), test::ScriptEnd);
        ASSERT_FALSE(pauses().empty());
        EXPECT_TRUE(shows(*pauses().back(), kEntryResult.x, kEntryResult.y,
                          u8"该学号已存在，添加失败"));
        EXPECT_EQ(cards_with(c.number).size(), 1u);
        EXPECT_EQ(register_size(), 2u);
    }
    // The refused entry with number 0 did not overwrite the root's empty name.
    EXPECT_EQ(root->card.get_student().get_name(), "");
}

// A single blank counts as a filled name, unlike an empty box.
TEST_F(HandEntry, ANameOfOneBlankIsStoredAsTyped) {
    fill({" ", "CS", "SE", "C1", "20210002"});
    click(kEntryConfirm);
    EXPECT_THROW(scene_administrator_import_byhand(), test::ScriptEnd);
    ASSERT_FALSE(pauses().empty());
    EXPECT_TRUE(shows(*pauses().back(), kEntryResult.x, kEntryResult.y, u8"成功添加该同学"));
    Node* node = find(*root, 20210002);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->card.get_student().get_name(), " ");
}

// Each text box keeps 36 characters and drops the extra "xy". The number box keeps eight digits,
// so "2021000123" becomes 20210001, and that card is found.
TEST_F(HandEntry, TheTextBoxesTakeThirtySixCharactersAndTheNumberEight) {
    const std::string a36(36, 'a'), b36(36, 'b'), c36(36, 'c'), d36(36, 'd');
    fill({a36 + "xy", b36 + "xy", c36 + "xy", d36 + "xy", "2021000123"});
    click(kEntryConfirm);
    EXPECT_THROW(scene_administrator_import_byhand(), test::ScriptEnd);
    ASSERT_TRUE(dev.boxes.empty());
    Node* node = find(*root, 20210001);
    ASSERT_NE(node, nullptr);
    const Student student = node->card.get_student();
    EXPECT_EQ(student.get_name(), a36);
    EXPECT_EQ(student.get_college(), b36);
    EXPECT_EQ(student.get_major(), c36);
    EXPECT_EQ(student.get_class_num(), d36);
}

class FileImport : public AdministratorScene {};

// Each import line is reported on its own row, from row 10 on. A line with too few fields or a
// letter in the number is a format error. Blanks and a CR line end around the fields are accepted.
// A repeated number is refused.
TEST_F(FileImport, ReportsEveryLineOnItsRowAndAddsTheGoodOnes) {
    write_import_file(
        "Zhang CS SE C1 20210001\n"
        "Li CS\n"
        "  Wang   EE AI   C2 20210002  \r\n"
        "Zhao CS SE C1 20210001\n"  // a number already given: no second card
        "Qian CS SE C1 2021a001\n");
    EXPECT_THROW(scene_administrator_import_byfile(), test::ScriptEnd);
    const test::Frame& f = last();
    EXPECT_TRUE(shows(f, 5, 5, u8"> 管理员操作 > 导入学生资料 > 文件导入"));
    EXPECT_TRUE(shows(f, 34, 7, u8"即将导入data文件夹下的import.txt"));
    EXPECT_TRUE(shows(f, 34, 8, u8"已找到文件，正在检查访问权限"));
    EXPECT_TRUE(shows(f, 34, 9, u8"有访问权限，即将导入……"));
    EXPECT_TRUE(shows(f, 34, 10, u8"第1位同学成功录入"));
    EXPECT_TRUE(shows(f, 34, 11, u8"第2位同学格式错误！！"));
    EXPECT_TRUE(shows(f, 34, 12, u8"第3位同学成功录入"));
    EXPECT_TRUE(shows(f, 34, 13, u8"第4位同学学号已存在！！"));
    EXPECT_TRUE(shows(f, 34, 14, u8"第5位同学格式错误！！"));
    EXPECT_EQ(trimmed_row(f, 15), "");
    EXPECT_TRUE(shows(f, 85, 2, u8"退出"));
    EXPECT_TRUE(shows(f, 4, 2, u8"返回"));

    // The root plus the two good lines.
    EXPECT_EQ(register_size(), 3u);
    ASSERT_EQ(cards_with(20210001).size(), 1u);
    EXPECT_EQ(find(*root, 20210001)->card.get_student().get_name(), "Zhang");
    Node* wang = find(*root, 20210002);
    ASSERT_NE(wang, nullptr);
    EXPECT_EQ(wang->card.get_student().get_name(), "Wang");
    EXPECT_EQ(wang->card.get_student().get_class_num(), "C2");
    // Imported cards get the same first number as hand entries: 100000000 plus 20210002.
    EXPECT_EQ(wang->card.get_num(), 120210002);
}

// Every drawing imports the file again, and finds its numbers already in use.
TEST_F(FileImport, ImportsAgainAfterACancelledExitConfirmationAndAddsNothingTwice) {
    // Two good lines and one malformed line.
    write_import_file("Zhang CS SE C1 20210001\nWang EE AI C2 20210002\nbad\n");
    test::Snapshot first;
    snap(first);
    click(kClose);
    click(kSignOutNo);
    EXPECT_THROW(scene_administrator_import_byfile(), test::ScriptEnd);
    test::Snapshot again = last();
    EXPECT_TRUE(shows(first, 34, 10, u8"第1位同学成功录入"));
    EXPECT_TRUE(shows(first, 34, 11, u8"第2位同学成功录入"));
    // The second drawing imports again, so the two numbers the first drawing added are now
    // reported as already held.
    EXPECT_TRUE(shows(again, 34, 10, u8"第1位同学学号已存在！！"));
    EXPECT_TRUE(shows(again, 34, 11, u8"第2位同学学号已存在！！"));
    for (test::Snapshot* s : {&first, &again})
        EXPECT_TRUE(shows(*s, 34, 12, u8"第3位同学格式错误！！"));
    // Still one card each, and no third card is added.
    EXPECT_EQ(cards_with(20210001).size(), 1u);
    EXPECT_EQ(cards_with(20210002).size(), 1u);
    EXPECT_EQ(register_size(), 3u);
}

// With no import file, the screen shows its missing-file message on row 8, stops there and adds
// nothing. The first back returns to the import menu and the second back ends it.
TEST_F(FileImport, NoImportFileShowsTheGuardAddsNothingAndReturns) {
    test::Snapshot shown, menu;
    click(kByFile);
    snap(shown);
    click(kBack);
    snap(menu);
    click(kBack);
    scene_administrator_import();
    EXPECT_TRUE(shows(shown, 34, 7, u8"即将导入data文件夹下的import.txt"));
    EXPECT_TRUE(shows(shown, 34, 8, u8"文件不存在，请检查文件名！"));
    EXPECT_EQ(trimmed_row(shown, 9), "");
    EXPECT_EQ(trimmed_row(shown, 10), "");
    EXPECT_EQ(register_size(), 1u);
    EXPECT_TRUE(shows(menu, 5, 5, u8"> 管理员操作 > 导入学生资料    "));
}

}  // namespace
}  // namespace admin_test
