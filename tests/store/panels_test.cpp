/*
 * Tests the console panels and the import and save guards. Each fixed panel writes its text and
 * one newline to std::cout and flushes, with CoutCapture recording the output and the syncs. The
 * numbered panels print their number right against their words, and the find panel prints a card
 * line under its header. The Guards fixture draws on a test console, and each test reads the
 * screen back as a Snapshot to check the rows at column 34 and the cursor. The cases cover a
 * missing file, a folder in the file's place, an unreadable file, and injected access failures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "capture.h"
#include "console/win32-API.h"
#include "files_fixture.h"
#include "screens/FrontEnd.h"
#include "support/console_test.h"
#include "support/scene_test.h"
#ifndef _WIN32
#include "failing_calls.h"
#endif

using namespace files_test;

namespace {

// One table row: a panel that takes no argument, the text it should print, and that text's length.
struct Panel {
    void (*show)();
    const char* text;  // GBK
    // The byte length of text without its newline, given by hand so the size check also catches a
    // wrong encoding. For example, six two-byte GBK characters plus three ASCII '!' give 15.
    size_t bytes;
};

TEST(Panels, EachPrintsItsTextEndsTheLineAndFlushes) {
    const std::vector<Panel> panels = {
        {window_show_nofind, "不存在此人！", 12},
        {window_sucess_add, "成功添加该同学", 14},
        {window_failed_add, "该学号已存在，添加失败", 22},
        {window_failed_activation, "该卡已激活，激活失败", 20},
        {window_sucess_activation, "成功激活该卡", 12},
        {window_failed_setpassword, "该卡已设置密码，设置失败", 24},
        {window_sucess_setpassword, "成功设置该卡密码", 16},
        {window_please_activation, "请先激活该卡!!!", 15},
        {window_please_setpassword, "请先设置该卡密码!!!", 19},
        {window_sucess_changepassword, "密码更改成功", 12},
        {window_failed_frozen, "该卡已冻结，冻结失败!", 21},
        {window_sucess_frozen, "该卡冻结成功", 12},
        {window_failed_unfrozen, "该卡已解冻，解冻失败!", 21},
        {window_sucess_unfrozen, "该卡解冻成功", 12},
        {window_failed_reissue, "原卡未冻结,补办失败!!！", 23},
        {window_sucess_reissue, "补办成功，原卡已作废！", 22},
        {window_please_unfrozen, "该卡已冻结，请先解冻!", 21},
        {window_scrap_card, "该卡已挂失或非法，请联系工作人员！", 34},
        {window_failed_in, "该同学已在图书馆内，请勿重复进入！", 34},
        {window_sucess_in, "成功进入图书馆", 14},
        {window_failed_out, "该同学已离开图书馆内，请勿重复离开！", 36},
        {window_sucess_out, "成功离开图书馆", 14},
        {window_statistics_indoor, "下面将展示仍在图书馆内的同学名单：", 34},
        {window_running_low, "该卡余额不足，请先充值！", 24},
        {window_failed_transaction, "交易金额大于500元，交易失败！", 29},
        {window_sucess_transaction, "交易成功", 8},
    };
    for (const Panel& p : panels) {
        // A fresh capture for each panel, so the text and the sync count belong to that panel
        // alone.
        CoutCapture out;
        p.show();
        EXPECT_EQ(out.text(), std::string(p.text) + "\n");
        // The +1 is the newline. Streaming the text makes a failure name its panel.
        EXPECT_EQ(out.text().size(), p.bytes + 1) << p.text;
        // At least one sync shows the panel flushed cout itself instead of leaving its text
        // buffered.
        EXPECT_GE(out.take_syncs(), 1) << p.text;
    }
}

TEST(Panels, NumbersTouchTheirTextsWhateverTheStreamAlignment) {
    struct Numbered {
        void (*show)(int);
        int n;
        std::string text;
    };
    const std::vector<Numbered> panels = {
        {window_sucess_import, 1, "第1位同学成功录入\n"},
        {window_sucess_import, 123, "第123位同学成功录入\n"},
        {window_failed_import, 7, "第7位同学格式错误！！\n"},
        {window_failed_import_exist, 4, "第4位同学学号已存在！！\n"},
        {window_show_num, 0, "共 0条查询记录\n"},
        {window_show_num, 15, "共 15条查询记录\n"},
        {window_show_num, -2, "共 -2条查询记录\n"},
    };
    for (const Numbered& p : panels) {
        CoutCapture out;
        // The expected texts put each number directly against its words, so they hold only if the
        // output does not depend on the alignment left on cout.
        std::cout << std::left;  // as a record row leaves it
        p.show(p.n);
        EXPECT_EQ(out.text(), p.text);
        EXPECT_GE(out.take_syncs(), 1);
    }
}

// The header line comes first, then name, college, major, class and id, separated by single
// spaces.
TEST(Panels, FindShowsTheCardLineUnderItsText) {
    Node* n = new Node(Student("王五", "c", "m", "k", 12345));
    CoutCapture out;
    window_show_find(n);
    EXPECT_EQ(out.text(), "存在此人！\n王五 c m k 12345\n");
    // The test made the node with new, so it deletes it here.
    delete n;
}

// Each test gets a console of the set size, plus a scratch folder that the relative data paths
// resolve in.
class Guards : public test::ConsoleTest {
protected:
    Guards() { consoleSize(); }

    // Something on a row that a guard must leave alone.
    static void mark_row(int row) {
        // Column 34 is where the guards write, so a guard that overwrote or cleared this row would
        // show.
        go_to_x_y(34, row);
        std::cout << "untouched" << std::flush;
    }

    ScratchDir dir_;
};

// The texts shared by both guards once the file is found: found, allowed, and denied.
const std::string kFound = u8"已找到文件，正在检查访问权限";
const std::string kAllowed = u8"有访问权限，即将导入……";
const std::string kDenied = u8"无访问权限，请检查权限设置！";

// The import guard writes rows 7 and 8 and does not end its last line. The cursor stops 26 cells
// in, after 13 double-width characters, and row 9 keeps its mark.
TEST_F(Guards, ImportGuardWithoutTheFile) {
    mark_row(9);
    EXPECT_FALSE(window_import_student());
    const test::Snapshot s = test::screen();
    EXPECT_EQ(s.text(34, 7, 32), u8"即将导入data文件夹下的import.txt");
    EXPECT_EQ(s.text(34, 8, 26), u8"文件不存在，请检查文件名！");
    EXPECT_EQ(s.text(34, 9, 9), "untouched");
    EXPECT_EQ(s.cursor.X, 34 + 26);
    EXPECT_EQ(s.cursor.Y, 8);
}

// With an empty import file present, row 8 says found and row 9 says allowed, and the cursor again
// stays right after the last text.
TEST_F(Guards, ImportGuardWithTheFileLeavesTheCursorAfterItsLastText) {
    write_file("data/import.txt", "");
    EXPECT_TRUE(window_import_student());
    const test::Snapshot s = test::screen();
    EXPECT_EQ(s.text(34, 8, 28), kFound);
    EXPECT_EQ(s.text(34, 9, 24), kAllowed);
    EXPECT_EQ(s.cursor.X, 34 + 24);
    EXPECT_EQ(s.cursor.Y, 9);
}

// The save guard writes from row 13 and ends each line. After its failure the cursor sits at
// column 0 of row 15, having moved there without writing over the mark. After its success the
// cursor is on row 16.
TEST_F(Guards, SaveGuardEndsEveryLine) {
    mark_row(15);
    EXPECT_FALSE(window_import_save());
    test::Snapshot s = test::screen();
    EXPECT_EQ(s.text(34, 13, 30), u8"即将导入data文件夹下的save.txt");
    EXPECT_EQ(s.text(34, 14, 46), u8"文件不存在，请检查文件名并重启系统以导入存档！");
    EXPECT_EQ(s.text(34, 15, 9), "untouched");
    EXPECT_EQ(s.cursor.X, 0);
    EXPECT_EQ(s.cursor.Y, 15);

    write_file("data/save.txt", "");
    EXPECT_TRUE(window_import_save());
    s = test::screen();
    EXPECT_EQ(s.text(34, 14, 28), kFound);
    EXPECT_EQ(s.text(34, 15, 24), kAllowed);
    EXPECT_EQ(s.cursor.X, 0);
    EXPECT_EQ(s.cursor.Y, 16);
}

// Something other than a regular file is found and may be opened, but the readers
// refuse it: the last row says so, not that it is about to be read.
TEST_F(Guards, TheLastRowSaysWhenWhatIsThereIsNoRegularFile) {
    std::filesystem::create_directory("data/import.txt");
    std::filesystem::create_directory("data/save.txt");
    const std::string refused = u8"该处不是普通文件，无法导入！";
    // Both guards still answer true here; only the last row's text differs from that of an allowed
    // file.
    EXPECT_TRUE(window_import_student());
    EXPECT_TRUE(window_import_save());
    const test::Snapshot s = test::screen();
    EXPECT_EQ(s.text(34, 8, 28), kFound);
    EXPECT_EQ(s.text(34, 9, 28), refused);
    EXPECT_EQ(s.text(34, 14, 28), kFound);
    EXPECT_EQ(s.text(34, 15, 28), refused);
}

#ifndef _WIN32
// POSIX file modes and users. Root reads every file, so the guard runs in a child
// that gives root up first.
TEST_F(Guards, AFileThatCannotBeReadIsRefused) {
    write_file("data/import.txt", "a b c d 1\n");
    // Mode 0 takes every permission away from the file.
    chmod("data/import.txt", 0);
    // The block runs in a child process that reports through its exit code: 0 passes, 1 means a
    // wrong answer or wrong rows (details go to stderr), and 2 means root could not be given up.
    EXPECT_EXIT(
        {
            if (geteuid() == 0) {
                chmod(".", 0755);  // the scratch folder stays reachable
                chmod("data", 0755);
                // The group is changed before the user, since once root is given up the process
                // could no longer change its group.
                if (setgid(65534) != 0 || setuid(65534) != 0) {
                    std::fputs("cannot give root up\n", stderr);
                    std::_Exit(2);
                }
            }
            const bool allowed = window_import_student();
            const test::Snapshot s = test::screen();
            if (allowed || s.text(34, 8, 28) != kFound || s.text(34, 9, 28) != kDenied) {
                std::fprintf(stderr, "answered %d; row 8 \"%s\"; row 9 \"%s\"\n", allowed,
                             s.text(34, 8, 28).c_str(), s.text(34, 9, 28).c_str());
                // _Exit ends the child without running destructors, so the fixture's cleanup is
                // left to the parent.
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A look that fails for a cause other than absence or permission names that cause, and
// a `data` that is no folder says so; either way the guard answers false.
TEST_F(Guards, ALookThatFailsGivesItsRealReason) {
    // Each guard with its file and the row of its first text. Its further messages go on row + 1
    // and row + 2.
    struct Guard {
        bool (*run)();
        const char* file;
        int row;
    };
    struct LookCase {
        const char* what;
        int nth;  // the access check that fails with EIO; 0: none, data is a file
        // The expected texts of rows row + 1 and row + 2.
        std::string second, third;
    };
    // The EIO text is taken at run time, so the expectations follow the platform's own message.
    const std::string eio = std::strerror(EIO);
    const std::vector<LookCase> cases = {
        {"the look for the file", 1, u8"无法查看文件（" + eio + u8"）", "untouched"},
        {"the access check", 2, kFound, u8"无法检查访问权限（" + eio + u8"）"},
        {"data, a file", 0, u8"data不是文件夹，请检查data文件夹！", "untouched"},
    };
    for (const Guard& g : {Guard{window_import_student, "data/import.txt", 7},
                           Guard{window_import_save, "data/save.txt", 13}}) {
        for (const LookCase& c : cases) {
            SCOPED_TRACE(std::string(g.file) + ": " + c.what);
            // Each case starts on a clean console and rebuilds data from nothing, so no earlier
            // case's rows or files remain.
            platform::reset_console();
            consoleSize();
            std::filesystem::remove_all("data");
            if (c.nth == 0) {
                write_file("data", "not a folder\n");
            } else {
                std::filesystem::create_directory("data");
                write_file(g.file, "a b c d 1\n");
            }
            // In cases that write only one message row, this mark on the last row must survive.
            mark_row(g.row + 2);
            bool allowed;
            {
                // The plan is scoped so the injected failure applies only to this guard call. With
                // nth 1 the look for the file fails at once; with nth 2 the look passes, row + 1
                // shows found, and row + 2 names EIO.
                failing_calls::Plan plan;
                if (c.nth != 0) plan.fail(failing_calls::Call::access, EIO, c.nth);
                allowed = g.run();
            }
            EXPECT_FALSE(allowed);
            const test::Snapshot s = test::screen();
            // cells_of gives the text's width in console cells, and dump shows the whole screen on
            // failure.
            EXPECT_EQ(s.text(34, g.row + 1, test::cells_of(c.second)), c.second) << s.dump();
            EXPECT_EQ(s.text(34, g.row + 2, test::cells_of(c.third)), c.third) << s.dump();
        }
    }
}
#endif

}  // namespace
