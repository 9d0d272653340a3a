// The start (welcome screen and start question) and the only orderly way out (exit
// confirmation, export question, farewell), driven through the scripted console.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/console_api.h"
#include "platform/file_api.h"
#include "support/archive_reset.h"

namespace machine_test {
namespace {

// One expected piece of screen text: the column and row of its first cell, and the UTF-8 text that
// must start there.
struct Expect {
    int x, y;
    std::string text;
};

// Checks each expected text at its position with EXPECT rather than ASSERT, so one wrong cell is
// reported and the remaining cells are still checked.
void expect_cells(const test::Snapshot& s, const std::vector<Expect>& cells) {
    for (const Expect& e : cells) EXPECT_TRUE(shows(s, e.x, e.y, e.text));
}

// Captions stand two columns into their frames.
const std::vector<Expect> kWelcome = {
    {34, 6, u8"欢迎使用Nelk校园卡管理系统"},
    {21, 18, u8"警告:若退出程序请点击“退出”，切勿点击右上角的“×”"},
    {20, 21, u8"温馨提示：当前版本仅支持新版本控制台,若出现显示错误,"},
    {15, 22, u8"请先在控制台左上角右键“属性”中取消勾选“使用旧版控制台”后重启"},
    {20, 14, u8"┏━━━━━━━━━━━━┓"}, {20, 15, u8"┃ 管理员操作 ┃"}, {20, 16, u8"┗━━━━━━━━━━━━┛"},
    {40, 14, u8"┏━━━━━━━━━━┓"},   {40, 15, u8"┃ 机器操作 ┃"},   {40, 16, u8"┗━━━━━━━━━━┛"},
    {60, 14, u8"┏━━━━━━━━━━┓"},   {60, 15, u8"┃ 学生操作 ┃"},   {60, 16, u8"┗━━━━━━━━━━┛"},
    {83, 1, u8"┏━━━━━━┓"},         {83, 2, u8"┃ 退出 ┃"},   {83, 3, u8"┗━━━━━━┛"},
};
// The start question adds its question, the 是 and 否 buttons and the exit button to the welcome
// caption; the tests pair this list with filled() to show that nothing else is on screen.
const std::vector<Expect> kStartQuestion = {
    {34, 6, u8"欢迎使用Nelk校园卡管理系统"},
    {38, 8, u8"是否导入已有存档？"},
    {34, 10, u8"┏━━━━┓"}, {34, 11, u8"┃ 是 ┃"}, {34, 12, u8"┗━━━━┛"},
    {54, 10, u8"┏━━━━┓"}, {54, 11, u8"┃ 否 ┃"}, {54, 12, u8"┗━━━━┛"},
    {83, 1, u8"┏━━━━━━┓"}, {83, 2, u8"┃ 退出 ┃"}, {83, 3, u8"┗━━━━━━┛"},
};
// Unlike the start question, the export question has no exit button, so only its two buttons lead
// on; a later test checks that 退出 is absent.
const std::vector<Expect> kExportQuestion = {
    {34, 6, u8"感谢使用Nelk校园卡管理系统"},
    {38, 8, u8"是否新建导出存档？"},
    {34, 10, u8"┏━━━━┓"}, {34, 11, u8"┃ 是 ┃"}, {34, 12, u8"┗━━━━┛"},
    {54, 10, u8"┏━━━━┓"}, {54, 11, u8"┃ 否 ┃"}, {54, 12, u8"┗━━━━┛"},
};
const std::vector<Expect> kFarewell = {
    {36, 7, u8"感谢您使用Nelk管理系统"},
    {41, 8, u8"欢迎下次再来~"},
};
// The sign-out question: its text, then 退出 (leave) above 按错了 (stay).
const std::vector<Expect> kSignOut = {
    {38, 5, u8"真的要离开了吗QwQ"},
    {41, 8, u8"┏━━━━━━━━┓"}, {41, 9, u8"┃  退出  ┃"}, {41, 10, u8"┗━━━━━━━━┛"},
    {41, 12, u8"┏━━━━━━━━┓"}, {41, 13, u8"┃ 按错了 ┃"}, {41, 14, u8"┗━━━━━━━━┛"},
};

// Cells of the screen that hold something other than a blank.
int filled(const test::Snapshot& s) {
    // Counts every non-blank cell of the snapshot, whatever it holds, so that stray output
    // anywhere on the screen changes the total.
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (filled_cell(s, x, y)) ++n;
    return n;
}
// Counts characters rather than bytes: every byte that is neither a space nor a UTF-8 continuation
// byte (top bits 10) adds one. For example, "┃ 是 ┃" is eleven bytes: three three-byte characters
// count 3, and the two spaces count 0.
int filled(const std::vector<Expect>& cells) {
    int n = 0;
    for (const Expect& e : cells)
        for (char c : e.text) n += (c != ' ' && (static_cast<unsigned char>(c) & 0xC0) != 0x80);
    return n;
}

// Two students, each given as a name line ending in the id, a line of money, flags, a number and a
// last field, then a count of consume records with the records, then a count of recharge records
// with the records. Li has two consume records and one recharge; Wang has none. The "$" last field
// is not counted among plain passwords, as the hashing test shows.
const char* const kArchive =
    "Li CS SE 2001 20200001\n"
    "100.500000 0 120200001 1 1 $\n"
    "2\n"
    "30.000000 canteen 20200702\n"
    "20.000000 shop 20200701\n"
    "1\n"
    "150.500000 bank 20200630\n"
    "Wang EE AI 2002 20200002\n"
    "0.000000 1 220200002 0 0 $\n"
    "0\n"
    "0\n";

// Adds screen probes to the machine scene fixture; every probe reads dev.frames, which holds one
// snapshot for each read, pause, box or show.
class StartAndExit : public MachineScene {
protected:
    // The first read frame whose screen shows `utf8` at (x, y), searching from `from`.
    const test::Frame* first_showing(int x, int y, const std::string& utf8, size_t from = 0) {
        // Returns a pointer into dev.frames, so it is valid only until frames are cleared or
        // added. cells_of(utf8) gives the width of the compared span, so wide characters match
        // however many cells they take.
        for (size_t i = from; i < dev.frames.size(); ++i)
            if (cells(dev.frames[i], x, y, cells_of(utf8)) == utf8) return &dev.frames[i];
        return nullptr;
    }
    // Each screen is recognised by one fixed text at a fixed cell. Here the nine wide characters
    // take 18 cells.
    static bool is_start_question(const test::Snapshot& s) {
        return s.text(38, 8, 18) == u8"是否导入已有存档？";
    }
    // "管理员操作" is five wide characters, so 10 cells; the sign-out probe below spans 17 cells: seven
    // wide characters plus the three of "QwQ".
    static bool is_welcome(const test::Snapshot& s) { return s.text(22, 15, 10) == u8"管理员操作"; }
    static bool is_sign_out(const test::Snapshot& s) { return s.text(38, 5, 17) == u8"真的要离开了吗QwQ"; }
};

// With nothing scripted, each scene runs until its first read and then stops with ScriptEnd.
TEST_F(StartAndExit, TheStartQuestionComesFirstAndEachScreenDrawsItsCells) {
    root->card.change_value(12345);  // the welcome screen puts the sentinel on top
    // The only frame is the start question, before any answer, and the scene resets the card value
    // it was given.
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    EXPECT_EQ(root->card.get_value(), 0);
    ASSERT_EQ(dev.frames.size(), 1u);
    expect_cells(last(), kStartQuestion);
    // Equal counts mean the screen holds the listed texts and nothing more; on failure the frame
    // is dumped.
    EXPECT_EQ(filled(last()), filled(kStartQuestion)) << last().dump();

    dev.frames.clear();
    // Answering 否 goes straight on to the welcome screen, with no pause.
    click(kNo);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    EXPECT_TRUE(dev.sleeps.empty());
    expect_cells(last(), kWelcome);
    EXPECT_EQ(filled(last()), filled(kWelcome)) << last().dump();

    dev.frames.clear();
    // Calling the machine menu's scene directly, a click on the close button brings up the
    // sign-out question.
    click(kClose);
    EXPECT_THROW(scene_machine_choice(), test::ScriptEnd);
    expect_cells(last(), kSignOut);
    EXPECT_EQ(filled(last()), filled(kSignOut)) << last().dump();
}

// Every role's button opens its screen, and 返回 brings back the welcome screen; 按错了 returns there
// as well. With 否 at the start, no student is ever added.
TEST_F(StartAndExit, NoAtTheStartLeavesTheRegisterEmptyAndRolesOpenAndReturn) {
    click(kNo);
    click(kMachine);
    click(kBack);
    click(kAdmin);
    click(kBack);
    click(kStudent);
    click(kBack);
    click(kClose);
    click(kSignOutNo);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    std::vector<std::string> seen;
    // Names each frame by its screen. Role screens are named by their breadcrumb from (5,5)
    // onward, such as "> 机器操作".
    for (const test::Frame& f : dev.frames) {
        std::string where = is_start_question(f) ? "start"
                            : is_welcome(f)      ? "welcome"
                            : is_sign_out(f)     ? "sign out"
                                                 : rest_of_row(f, 5, 5);
        // Runs of frames from the same screen collapse to one entry, so the list is the order in
        // which screens were visited.
        if (seen.empty() || seen.back() != where) seen.push_back(where);
    }
    const std::vector<std::string> expected = {
        "start",   "welcome",        u8"> 机器操作", "welcome", u8"> 管理员操作",
        "welcome", u8"> 学生登录", "welcome",        "sign out", "welcome"};
    EXPECT_EQ(seen, expected);
    // The sentinel root has no children, so the register is empty.
    EXPECT_EQ(root->lson, nullptr);
    EXPECT_EQ(root->rson, nullptr);
    EXPECT_TRUE(dev.sleeps.empty());
}

TEST_F(StartAndExit, YesWithoutAnArchiveReportsItMissingAndPausesTwoSeconds) {
    // Both a data/ folder without the file and a missing data/ folder give the same report;
    // ScratchDir's flag decides whether data/ exists.
    for (bool with_data : {true, false}) {
        SCOPED_TRACE(with_data ? "data/ without save.txt" : "no data/");
        ScratchDir dir(with_data);
        dev.frames.clear();
        dev.sleeps.clear();
        click(kYes);
        EXPECT_THROW(scene_welcome(), test::ScriptEnd);
        // Exactly one pause, of 2000 ms, on the start question with both rows of the report under
        // it.
        ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
        const test::Frame& pause = dev.last_sleep();
        EXPECT_TRUE(is_start_question(pause));
        EXPECT_EQ(rest_of_row(pause, 34, 13), u8"即将导入data文件夹下的save.txt");
        EXPECT_EQ(rest_of_row(pause, 34, 14), u8"文件不存在，请检查文件名并重启系统以导入存档！");
        // Nothing is written on the row below the two report rows.
        EXPECT_EQ(rest_of_row(pause, 0, 15), "");
        // Row 13 is blank up to column 34, where the report starts.
        EXPECT_EQ(rest_of_row(pause, 0, 13), std::string(34, ' ') + rest_of_row(pause, 34, 13));
        EXPECT_TRUE(is_welcome(last()));
        // The report rows do not carry over onto the welcome screen.
        EXPECT_FALSE(contains(last(), u8"save.txt"));
        EXPECT_EQ(root->rson, nullptr);
    }
}

#ifndef _WIN32  // FIFOs are POSIX's
// A FIFO at the archive's name: the guard's last row and the box say that it is no
// regular file, at once, before the pause; nothing is loaded.
TEST_F(StartAndExit, YesWithAFifoAtTheArchivesNameSaysItIsNoRegularFile) {
    ScratchDir dir;
    // mkfifo makes a named pipe where the archive is expected, so the path exists but is not a
    // regular file.
    ASSERT_EQ(mkfifo("data/save.txt", 0666), 0);
    click(kYes);
    alarm(2);  // a read that waits for a writer ends the test program
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    // Cancels the alarm once the scene has ended without blocking.
    alarm(0);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].caption, u8"存档无法读取");
    EXPECT_EQ(dev.boxes[0].text, u8"存档无法读取（该处不是普通文件），没有导入任何同学！\n"
                                 u8"导出存档前请先移走data文件夹下的save.txt");
    const test::Frame& box = dev.last_box();
    EXPECT_EQ(rest_of_row(box, 34, 14), u8"已找到文件，正在检查访问权限");
    EXPECT_EQ(rest_of_row(box, 34, 15), u8"该处不是普通文件，无法导入！");
    ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
    // Frames lie in one vector, so a lower address means an earlier frame: the box comes before
    // the pause.
    EXPECT_LT(&box, &dev.last_sleep());
    EXPECT_TRUE(is_welcome(last()));
    EXPECT_EQ(root->rson, nullptr);
}
#endif

// A whole, valid archive shows three guard rows, pauses 2000 ms and then shows the welcome screen,
// with both students in the register.
TEST_F(StartAndExit, YesWithAnArchiveLoadsItThenShowsTheWelcomeScreen) {
    ScratchDir dir;
    write_file("data/save.txt", kArchive);
    click(kYes);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
    const test::Frame& pause = dev.last_sleep();
    EXPECT_EQ(rest_of_row(pause, 34, 13), u8"即将导入data文件夹下的save.txt");
    EXPECT_EQ(rest_of_row(pause, 34, 14), u8"已找到文件，正在检查访问权限");
    EXPECT_EQ(rest_of_row(pause, 34, 15), u8"有访问权限，即将导入……");
    EXPECT_TRUE(is_start_question(pause));
    EXPECT_TRUE(is_welcome(after_pause(0)));
    // No password to hash, so no progress row.
    for (const test::Frame& f : dev.frames) EXPECT_NE(f.kind, test::Frame::show);
    EXPECT_EQ(trimmed_row(pause, 16), "");

    const Node* li = find(*root, 20200001);
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(li->card.get_student().get_name(), "Li");
    EXPECT_EQ(li->card.get_money(), 100.5);
    // The card number is the second line's third field, "1" followed by the id.
    EXPECT_EQ(li->card.get_num(), 120200001);
    EXPECT_TRUE(li->card.get_indoor());
    EXPECT_TRUE(li->card.get_activation());
    EXPECT_FALSE(li->card.get_lock());
    // Each list comes back reversed.
    EXPECT_EQ(records(li->consume_head),
              (std::vector<Record>{{20, "shop", 20200701}, {30, "canteen", 20200702}}));
    EXPECT_EQ(records(li->recharge_head), (std::vector<Record>{{150.5, "bank", 20200630}}));
    // Two consume records were loaded, so the total is 2.
    EXPECT_EQ(li->get_total_consume(), 2);
    const Node* wang = find(*root, 20200002);
    ASSERT_NE(wang, nullptr);
    // Wang's flags are "0 0" where Li's are "1 1", and Wang's card reads as locked.
    EXPECT_TRUE(wang->card.get_lock());
    EXPECT_EQ(wang->card.get_num(), 220200002);
    EXPECT_EQ(root->card.get_value(), 0);
}

// Plain-text passwords are hashed at load, and that takes long: the guard's rows show at
// once, and the row under them counts the cards done until all are, then goes.
TEST_F(StartAndExit, HashingPlainPasswordsAtLoadCountsOnTheRowUnderTheGuard) {
    // Seven cards; the second has "$", so six plain passwords need hashing and the counter ends at
    // "/6".
    ScratchDir dir;
    std::string archive;
    const std::vector<std::string> passwords = {"pw1", "$", "pw2", "pw3", "pw4", "pw5", "pw6"};
    for (size_t i = 0; i < passwords.size(); ++i) {
        const std::string id = std::to_string(20200001 + i);
        // Card i gets id 20200001+i, card number "1" followed by the id, no money, no records, and
        // the i-th password.
        archive += "n c m k " + id + "\n0.000000 0 1" + id + " 0 1 " + passwords[i] + "\n0\n0\n";
    }
    write_file("data/save.txt", archive);
    click(kYes);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);

    std::vector<const test::Frame*> shown;
    for (const test::Frame& f : dev.frames)
        if (f.kind == test::Frame::show) shown.push_back(&f);
    // At least the opening 0/6 and one later count must be shown.
    ASSERT_GE(shown.size(), 2u);
    size_t last_done = 0;
    for (const test::Frame* f : shown) {
        EXPECT_TRUE(is_start_question(*f));
        EXPECT_EQ(rest_of_row(*f, 34, 13), u8"即将导入data文件夹下的save.txt");
        EXPECT_EQ(rest_of_row(*f, 34, 15), u8"有访问权限，即将导入……");
        EXPECT_EQ(trimmed_row(*f, 17), "");
        // The progress text starts at column 34, with the 34 cells before it left blank.
        EXPECT_EQ(cells(*f, 0, 16, 34), std::string(34, ' '));
        const std::string counted = u8"正在转换旧密码 ";
        std::string row = rest_of_row(*f, 34, 16);
        ASSERT_EQ(row.compare(0, counted.size(), counted), 0) << row;
        row.erase(0, counted.size());
        const size_t slash = row.find('/');
        ASSERT_NE(slash, std::string::npos) << row;
        EXPECT_EQ(row.substr(slash), "/6");
        const size_t done = std::stoul(row.substr(0, slash));
        // The first count is 0, and each later count is strictly larger, so no count repeats or
        // goes back.
        EXPECT_TRUE(f == shown.front() ? done == 0 : done > last_done) << row;
        last_done = done;
    }
    EXPECT_EQ(rest_of_row(*shown.back(), 34, 16), u8"正在转换旧密码 6/6");
    ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
    const test::Frame& pause = dev.last_sleep();
    // The last count, 6/6, is shown before the pause; by the pause the row is cleared and the
    // cursor stands at its start.
    EXPECT_LT(shown.back(), &pause);
    EXPECT_EQ(trimmed_row(pause, 16), "");
    EXPECT_EQ(pause.cursor.X, 0);
    EXPECT_EQ(pause.cursor.Y, 16);
    EXPECT_EQ(rest_of_row(pause, 34, 15), u8"有访问权限，即将导入……");
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_TRUE(is_welcome(after_pause(0)));
    Student who;
    // The seventh card (20200007) had "pw6"; login with it still succeeds after the hash.
    EXPECT_TRUE(verify_login(root, "20200007", "pw6", who));
}

// A load that stops early says so in a box after the guard's rows, before the pause.
TEST_F(StartAndExit, ADamagedArchiveLoadsItsFirstCardsAndABoxSaysWhereItStopped) {
    ScratchDir dir;
    std::string damaged = kArchive;
    // Replaces Wang's eight-character money field "0.000000" with "nan", so the second card fails
    // to read: one card loaded, and the box names card 2.
    damaged.replace(damaged.find("0.000000 1"), 8, "nan");
    write_file("data/save.txt", damaged);
    click(kYes);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].caption, u8"存档损坏");
    EXPECT_EQ(dev.boxes[0].text, u8"存档在第2位同学处中断，只导入了前1位同学！\n"
                                 u8"现在导出存档将只写入已导入的同学，原存档会另存为"
                                 u8"带导出日期和时间的.bak文件");
    const test::Frame& box = dev.last_box();
    EXPECT_TRUE(is_start_question(box));
    EXPECT_EQ(rest_of_row(box, 34, 13), u8"即将导入data文件夹下的save.txt");
    EXPECT_EQ(rest_of_row(box, 34, 15), u8"有访问权限，即将导入……");
    ASSERT_EQ(dev.sleeps, std::vector<DWORD>{2000});
    EXPECT_LT(&box, &dev.last_sleep());
    EXPECT_TRUE(is_welcome(last()));
    // Li, read before the damage, is kept; Wang is not.
    EXPECT_NE(find(*root, 20200001), nullptr);
    EXPECT_EQ(find(*root, 20200002), nullptr);
}

TEST_F(StartAndExit, ExitFromTheStartQuestionCancelledAsksAgainAndConfirmedSavesAnEmptyFile) {
    ScratchDir dir;
    write_file("data/save.txt", kArchive);  // not loaded: the export overwrites it
    // The first close is cancelled with 按错了, which brings back the start question. The second is
    // confirmed, and 是 answers the export.
    click(kClose);
    click(kSignOutNo);
    click(kClose);
    click(kSignOutYes);
    click(kYes);
    // Leaving the program throws ProcessExit with its status; a normal return from the scene means
    // the exit never happened.
    try {
        scene_welcome();
        ADD_FAILURE() << "the process did not end";
    } catch (const test::ProcessExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    std::vector<std::string> seen;
    for (const test::Frame& f : dev.frames) {
        // Only read frames count, that is the frames where a screen waits for input, so redraws in
        // between do not add entries.
        if (f.kind != test::Frame::read) continue;
        std::string where = is_start_question(f) ? "start" : is_sign_out(f) ? "sign out"
                            : cells(f, 38, 8, 18) == u8"是否新建导出存档？" ? "export" : "?";
        if (seen.empty() || seen.back() != where) seen.push_back(where);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "sign out", "start", "sign out", "export"}));
    // The register was never loaded, so the export writes an empty archive over save.txt.
    EXPECT_EQ(read_file("data/save.txt"), "");
    // The archive not loaded is kept under a name of its own.
    const std::vector<std::string> kept = test::kept_archives();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file("data/" + kept[0]), kArchive);
    // The unloaded archive goes to a name of its own, not to save.txt.bak.
    EXPECT_FALSE(std::filesystem::exists("data/save.txt.bak"));
    // Exit frees the whole register, including the sentinel.
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(dev.exits, std::vector<int>{1});
}

TEST_F(StartAndExit, TheExitRoadWritesTheArchiveSaysFarewellAndEndsWithStatusOne) {
    ScratchDir dir;
    // Adds Li's card with default values; the recharge below brings its money to 100.
    card(20200001);
    click(kRecharge);
    type_into(kCardBox, "120200001");
    type_into(kMoneyBox, "100");
    type_into(kPlaceBox, "bank");
    type_into(kDateBox, "20200701");
    click(kMoneyConfirm);
    click(kClose);
    click(kSignOutYes);
    click(kNowhere);  // the export question waits for a button
    click(kYes);
    int status = 0;
    try {
        scene_machine_choice();
    } catch (const test::ProcessExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dev.exits, std::vector<int>{1});
    // Two pauses: the first of 2000 ms, then the 3000 ms farewell.
    EXPECT_EQ(dev.sleeps, (std::vector<DWORD>{2000, 3000}));
    // The export writes Li with money 100, zero consume records, and one recharge record, the one
    // just made.
    EXPECT_EQ(read_text_file("data/save.txt"),
              "Li CS SE 2001 20200001\n"
              "100.000000 0 120200001 0 1 $\n"
              "0\n"
              "1\n"
              "100.000000 bank 20200701\n");

    // The export question, with no way out but its two buttons.
    const test::Frame* export_frame = first_showing(38, 8, u8"是否新建导出存档？");
    ASSERT_NE(export_frame, nullptr);
    expect_cells(*export_frame, kExportQuestion);
    // No 退出 button appears, so the export question can only be answered.
    EXPECT_FALSE(contains(*export_frame, u8"退出"));
    EXPECT_EQ(filled(*export_frame), filled(kExportQuestion));

    const test::Frame& farewell = dev.last_sleep();
    EXPECT_EQ(farewell.ms, 3000u);
    // The farewell texts stand at columns 36 and 41 with blanks before them, and nothing else is
    // on screen.
    EXPECT_EQ(rest_of_row(farewell, 0, 7), std::string(36, ' ') + u8"感谢您使用Nelk管理系统");
    EXPECT_EQ(rest_of_row(farewell, 0, 8), std::string(41, ' ') + u8"欢迎下次再来~");
    EXPECT_EQ(filled(farewell), filled(kFarewell)) << farewell.dump();
    // The register is freed, and the console is given back in grey on black.
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(platform::console().attributes, 7);
}

TEST_F(StartAndExit, NoAtTheExportLeavesTheArchiveAsItWas) {
    ScratchDir dir;
    write_file("data/save.txt", kArchive);
    // A card added in this run is not written when the export is declined.
    card(20200009, {50});
    click(kClose);
    click(kSignOutYes);
    click(kNo);
    EXPECT_THROW(scene_machine_choice(), test::ProcessExit);
    EXPECT_EQ(read_file("data/save.txt"), kArchive);
    // Only the 3000 ms farewell pause happens; no export was attempted.
    EXPECT_EQ(dev.sleeps, std::vector<DWORD>{3000});
    EXPECT_EQ(root, nullptr);
}

// Runs after "否", one after the other, each answering "是" to the export: no run
// replaces an archive it did not load, so the archive of before them is never lost. A
// run that loads the archive whole keeps it as save.txt.bak, as before.
TEST_F(StartAndExit, ExportsAfterNoNeverLoseTheArchiveTheyDidNotLoad) {
    ScratchDir dir;
    write_file("data/save.txt", kArchive);
    // A backup already present must survive the runs that do not load the archive.
    write_file("data/save.txt.bak", "an earlier backup\n");
    struct Run {
        At start;               // the answer at the start question
        size_t kept;            // copies under names of their own after the run
        const char* bak;        // save.txt.bak after the run
    };
    const std::vector<Run> runs = {
        {kNo, 1, "an earlier backup\n"},
        {kNo, 2, "an earlier backup\n"},
        {kYes, 2, ""},  // the empty archive, loaded whole
    };
    std::vector<std::string> kept;
    std::string first_copy;  // of the archive of before the runs
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        // Each run starts from a new sentinel and a forgotten archive state, as a fresh start of
        // the program would.
        root = test::make_sentinel();
        test::forget_archive();
        dev.boxes.clear();
        dev.exits.clear();
        click(runs[i].start);
        click(kClose);
        click(kSignOutYes);
        click(kYes);
        EXPECT_THROW(scene_welcome(), test::ProcessExit);
        EXPECT_EQ(read_file("data/save.txt"), "");
        EXPECT_EQ(read_file("data/save.txt.bak"), runs[i].bak);
        const std::vector<std::string> now = test::kept_archives();
        ASSERT_EQ(now.size(), runs[i].kept);
        // A run that adds a kept copy says so in one box that names the copy. A run that adds none
        // shows no box.
        if (now.size() > kept.size()) {
            const std::string added = test::added_name(kept, now);
            ASSERT_EQ(dev.boxes.size(), 1u);
            EXPECT_EQ(dev.boxes[0].caption, u8"存档已导出");
            const std::string kept_at = std::string(platform::save_path, 5) + added;  // data/ as written
            EXPECT_EQ(dev.boxes[0].text, u8"本次没有导入原存档，原存档已另存为" + kept_at +
                                      u8"\n以后的导出不会覆盖它");
        } else {
            EXPECT_TRUE(dev.boxes.empty());
        }
        kept = now;
        // first_copy is the first kept copy's name; every later run checks that it still holds the
        // archive from before the runs.
        if (first_copy.empty()) first_copy = kept[0];
        EXPECT_EQ(read_file("data/" + first_copy), kArchive);
        EXPECT_EQ(dev.exits, std::vector<int>{1});
    }
}

// A failed export says why, then asks again: "否" leaves without saving, "是" retries.
TEST_F(StartAndExit, AFailedExportSaysWhyAndAsksAgain) {
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retried" : "left");
        // Without data/, the lock file cannot be made, and the box gives that as its reason.
        ScratchDir dir(false);  // no data/ folder
        dev.frames.clear();
        dev.boxes.clear();
        dev.sleeps.clear();
        card(20200009, {50});
        click(kClose);
        click(kSignOutYes);
        click(kYes);
        // Creates data/ between the failed export and the answer to the repeated question, so the
        // retry can succeed.
        if (retry) dev.then([] { std::filesystem::create_directory("data"); });
        click(retry ? kYes : kNo);
        EXPECT_THROW(scene_machine_choice(), test::ProcessExit);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"导出失败");
        EXPECT_EQ(dev.boxes[0].text, u8"存档导出失败：无法锁定文件save.txt.lock（文件或文件夹不存在）\n"
                                     u8"原存档未改动，请重试或选择“否”");
        // The box stands over the export question, which is then drawn again.
        const test::Frame* box = &dev.last_box();
        EXPECT_EQ(cells(*box, 38, 8, 18), u8"是否新建导出存档？");
        const test::Frame* again = nullptr;
        // The first read frame after the box is the redrawn export question waiting for its
        // answer.
        for (const test::Frame& f : dev.frames)
            if (&f > box && f.kind == test::Frame::read) {
                again = &f;
                break;
            }
        ASSERT_NE(again, nullptr);
        expect_cells(*again, kExportQuestion);
        EXPECT_EQ(rest_of_row(dev.last_sleep(), 36, 7), u8"感谢您使用Nelk管理系统");
        EXPECT_EQ(dev.exits, std::vector<int>{1});
        EXPECT_EQ(root, nullptr);
        if (retry)
            EXPECT_EQ(read_text_file("data/save.txt"),
                      "Li CS SE 2001 20200009\n50.000000 0 120200009 0 1 $\n0\n0\n");
        else
            EXPECT_FALSE(std::filesystem::exists("data"));
        // The exit freed root, so a new sentinel is set for the next pass, and the exit record is
        // cleared.
        root = test::make_sentinel();
        dev.exits.clear();
    }
}

#ifndef _WIN32
// The archive's name is a link to a folder named with control bytes: the failure box
// names the link's target with a "?" for each of them, and the rest of its text stands.
TEST_F(StartAndExit, AFailedExportsBoxShowsEachControlByteOfThePathAsOneQuestionMark) {
    ScratchDir dir;
    const std::string folder = "ev\x1b[7m\tI\b\b\bL\x01";
    // Makes a real folder whose name holds control bytes, and points the archive's name at it with
    // a symlink.
    ASSERT_EQ(mkdir(("data/" + folder).c_str(), 0700), 0) << std::strerror(errno);
    ASSERT_EQ(symlink(folder.c_str(), "data/save.txt"), 0) << std::strerror(errno);
    card(20200009, {50});
    click(kClose);
    click(kSignOutYes);
    click(kYes);
    click(kNo);
    EXPECT_THROW(scene_machine_choice(), test::ProcessExit);
    ASSERT_EQ(dev.boxes.size(), 1u);
    const std::string& text = dev.boxes[0].text;
    EXPECT_NE(text.find(u8"ev?[7m?I???L?"), std::string::npos) << text;
    const std::string rest = u8"）\n原存档未改动，请重试或选择“否”";
    ASSERT_GE(text.size(), rest.size());
    // After the name, the box ends with the usual closing text, so no byte of the name cut it
    // short.
    EXPECT_EQ(text.substr(text.size() - rest.size()), rest);
    // No byte below 0x20 other than a newline is left in the text; UTF-8 bytes are all 0x80 or
    // above, so they pass.
    for (char c : text)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
    // As in the other exit tests, root is freed, so a new sentinel is set.
    root = test::make_sentinel();
}
#endif

TEST_F(StartAndExit, WrongButtonReturnsToTheFormWithItsTextAndTheRegisterUntouched) {
    Node* node = card(20200001, {100});
    type_into(kCardBox, "120200001");
    type_into(kMoneyBox, "30");
    type_into(kPlaceBox, "shop");
    type_into(kDateBox, "20200702");
    click(kClose);
    click(kNowhere).type("1");  // neither button: the question waits, undrawn again
    dev.then([this] {
        EXPECT_TRUE(is_sign_out(test::screen()));
        // Two clears so far: the click on no button did not clear the screen again.
        EXPECT_EQ(clears(), 2);
    });
    click(kSignOutNo).type("9");  // the redrawn form has no active box
    dev.then([this, node] {
        const test::Snapshot s = test::screen();
        // After 按错了, the consume form is back with its breadcrumb and all four typed values; money
        // and records are unchanged.
        EXPECT_TRUE(shows(s, 5, 5, u8"> 机器操作 > 学生消费"));
        EXPECT_TRUE(shows(s, 32, 8, "120200001 "));
        EXPECT_TRUE(shows(s, 32, 11, "30 "));
        EXPECT_TRUE(shows(s, 32, 14, "shop "));
        EXPECT_TRUE(shows(s, 32, 17, "20200702 "));
        EXPECT_EQ(s.attr(20, 17), 249);
        EXPECT_EQ(node->card.get_money(), 100);
        EXPECT_EQ(node->consume_head, nullptr);
    });
    click(kMoneyConfirm);  // the text kept is the text confirmed
    EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
    EXPECT_EQ(rest_of_row(dev.last_sleep(), 54, 20), u8"交易成功");
    // Confirming the kept text takes 30 from 100, which leaves 70, and adds one consume record.
    EXPECT_EQ(node->card.get_money(), 70);
    EXPECT_EQ(records(node->consume_head), (std::vector<Record>{{30, "shop", 20200702}}));
}

TEST_F(StartAndExit, WrongButtonReturnsToAnyMenuWhichRedraws) {
    // The card's money is 100, and it is indoors.
    Node* node = card(20200001, {100, true, false, true});
    click(kClose);
    click(kSignOutNo);
    EXPECT_THROW(scene_machine_choice(), test::ScriptEnd);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 机器操作"));
    EXPECT_TRUE(shows(last(), 57, 8, u8" 学生充值 "));
    // Three clears show that the menu was cleared and drawn anew after the question, and not left
    // under it.
    EXPECT_EQ(clears(), 3);
    EXPECT_EQ(node->card.get_money(), 100);
    EXPECT_TRUE(node->card.get_indoor());
    EXPECT_EQ(find(*root, 20200001), node);
}

}  // namespace
}  // namespace machine_test
