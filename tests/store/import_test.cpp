#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/win32-API.h"
#include "files_fixture.h"
#ifndef _WIN32
#include "failing_calls.h"
#endif
#include "store/record_arena.h"
#include "support/console_test.h"
#include "support/heap.h"
#include "support/scene_test.h"

using namespace files_test;

namespace {

const char* const kImport = "data/import.txt";

struct Student5 {
    std::string name, college, major, class_num;
    int id;
    bool operator==(const Student5& o) const {
        return name == o.name && college == o.college && major == o.major &&
               class_num == o.class_num && id == o.id;
    }
};

std::ostream& operator<<(std::ostream& os, const Student5& s) {
    return os << '[' << s.name << '|' << s.college << '|' << s.major << '|' << s.class_num << '|'
              << s.id << ']';
}

std::string report(int line, bool good) {
    return u8"第" + std::to_string(line) + (good ? u8"位同学成功录入" : u8"位同学格式错误！！");
}

// The cells a report covers: "第", the digits, the rest.
int cells(int line, bool good) { return 2 + int(std::to_string(line).size()) + (good ? 14 : 18); }

class ImportFile : public test::ConsoleTest {
protected:
    ImportFile() { consoleSize(); }  // 94 by 25, as the program runs

    std::vector<Student5> imported() {
        std::vector<Student5> v;
        for (const CardView& c : cards(root_)) v.push_back({c.name, c.college, c.major, c.class_num, c.id});
        return v;
    }

    ScratchDir dir_;
    Registers registers_;
    Node* root_ = registers_.fresh();
};

struct Case {
    const char* what;
    std::string file;
    std::vector<bool> reports;  // one per line, from line 1
    std::vector<Student5> added;  // sorted by student number
};

TEST_F(ImportFile, EdgeCasesReportOnTheirRowsAndAddTheGoodLines) {
    const std::vector<Case> cases = {
        {"five fields", "张三 计算机学院 软件工程 1班 12345\n", {true},
         {{"张三", "计算机学院", "软件工程", "1班", 12345}}},
        {"leading, trailing and runs of blanks", "   a   b  c d    7   \n", {true}, {{"a", "b", "c", "d", 7}}},
        {"tabs are bytes of a field", "a\tb\tc\td\t8\na\t b c d 9\n", {false, true},
         {{"a\t", "b", "c", "d", 9}}},
        {"CR LF, and a CR inside a field", "a b c d 10\r\nx\ry z w v 11\r\n", {true, true},
         {{"a", "b", "c", "d", 10}, {"xy", "z", "w", "v", 11}}},
        {"a blank, a CR, a byte begins no field", "a b c d \r17\n", {false}, {}},
        {"a sixth field", "a b c d 13 extra\n", {false}, {}},
        {"a sixth field of digits", "a b c d 1 2\n", {false}, {}},
        {"four fields", "a b c d\n", {false}, {}},
        {"four fields after six", "a b c d 7 x\np q r s\n", {false, false}, {}},
        {"largest student number", "a b c d 2147483647\n", {true}, {{"a", "b", "c", "d", 2147483647}}},
        {"one above", "a b c d 2147483648\n", {false}, {}},
        {"20 digits", "a b c d 12345678901234567890\n", {false}, {}},
        {"not digits", "a b c d 12a\na b c d -5\na b c d +5\n", {false, false, false}, {}},
        {"leading zeros are not kept", "a b c d 000042\n", {true}, {{"a", "b", "c", "d", 42}}},
        {"no final line feed", "a b c d 14", {true}, {{"a", "b", "c", "d", 14}}},
        {"blanks after the last line feed", "a b c d 15\n   ", {true, false}, {{"a", "b", "c", "d", 15}}},
        {"empty line, line of blanks, then a good line", "\n  \na b c d 16\n", {false, false, true},
         {{"a", "b", "c", "d", 16}}},
        {"an empty file", "", {}, {}},
    };
    for (const Case& c : cases) {
        platform::reset_console();
        consoleSize();
        Node* r = registers_.fresh();
        root_ = r;
        write_file(kImport, c.file);
        import_file(r);
        const test::Snapshot s = test::screen();
        for (size_t k = 1; k <= c.reports.size(); ++k) {
            const std::string want = report(int(k), c.reports[k - 1]);
            EXPECT_EQ(s.text(34, 9 + int(k), cells(int(k), c.reports[k - 1])), want)
                << c.what << ", line " << k << "\n" << s.dump();
        }
        // Nothing else on the screen: no report for a line that is not there.
        for (int row = 10 + int(c.reports.size()); row <= 24; ++row)
            EXPECT_EQ(s.row(row), std::string(94, ' ')) << c.what << ", row " << row;
        std::vector<Student5> got = imported();
        EXPECT_EQ(got, c.added) << c.what;
        for (const CardView& card : cards(r)) {
            EXPECT_EQ(card.num, 100000000LL + card.id);
            EXPECT_EQ(card.money, 0);
            EXPECT_EQ(card.password, "");
            EXPECT_FALSE(card.activation || card.lock || card.indoor);
        }
    }
}

// A number that already has a card, in the register or from an earlier line of the
// file, gets no second card: its line says so on its own row, and the card it has stays
// the one every look-up reaches.
TEST_F(ImportFile, ANumberThatHasACardGetsNoSecondOne) {
    enum Outcome { added, malformed, in_use };
    struct InUseCase {
        const char* what;
        std::string file;
        int imports;                   // the same file, imported this many times
        std::vector<Outcome> reports;  // of the last import, one per line
        std::vector<Student5> cards;   // sorted by student number; 20200001 is the register's
    };
    const Student5 held{"Held", "CS", "SE", "2107", 20200001};
    const std::vector<InUseCase> cases = {
        {"in the register", "Dup CS SE 2107 20200001\nNew CS SE 2107 20200002\n", 1,
         {in_use, added}, {held, {"New", "CS", "SE", "2107", 20200002}}},
        {"the sentinel's number", "zero b c d 0\n", 1, {in_use}, {held}},
        {"a line of four fields after six that end in the number", "a b c d 20200001 x\np q r s\n", 1,
         {malformed, malformed}, {held}},
        {"an earlier line of the file", "a b c d 5\ne f g h 5\ni j k l 0005\n", 1,
         {added, in_use, in_use}, {{"a", "b", "c", "d", 5}, held}},
        {"the file imported again", "a b c d 5\nbad\ne f g h 6\nDup x y z 20200001\n", 2,
         {in_use, malformed, in_use, in_use},
         {{"a", "b", "c", "d", 5}, {"e", "f", "g", "h", 6}, held}},
    };
    for (const InUseCase& c : cases) {
        Node* r = registers_.fresh();
        root_ = r;
        Node* card = test::add_card(r, held.name, held.id, 600, "", held.college, held.major,
                                    held.class_num, false, false, true);
        write_file(kImport, c.file);
        for (int i = 0; i < c.imports; ++i) {
            platform::reset_console();
            consoleSize();
            import_file(r);
        }
        const test::Snapshot s = test::screen();
        for (size_t k = 1; k <= c.reports.size(); ++k) {
            const int line = int(k);
            const std::string want =
                c.reports[k - 1] == in_use
                    ? u8"第" + std::to_string(line) + u8"位同学学号已存在！！"
                    : report(line, c.reports[k - 1] == added);
            EXPECT_EQ(s.text(34, 9 + line, test::cells_of(want)), want)
                << c.what << ", line " << k << "\n" << s.dump();
            EXPECT_EQ(s.text(34 + test::cells_of(want), 9 + line, 4), "    ") << c.what;
        }
        EXPECT_EQ(imported(), c.cards) << c.what;
        EXPECT_EQ(find(*r, held.id), card) << c.what;
        EXPECT_EQ(card->card.get_money(), 600) << c.what;
        EXPECT_TRUE(card->card.get_activation()) << c.what;
    }
}

// The archive keeps every card it holds, two for one number too: no stored card is lost.
TEST_F(ImportFile, AnArchiveWithTwoCardsForOneNumberStillLoadsBoth) {
    write_file("data/save.txt",
               "first b c d 5\n12.000000 0 100000005 0 1 $\n0\n0\n"
               "second b c d 5\n0.000000 1 200000005 0 0 $\n1\n1.500000 s 20200101\n0\n");
    {
        CoutCapture quiet;
        load_archive(root_);
    }
    const std::vector<CardView> got = cards(root_);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "first");
    EXPECT_EQ(got[0].money, 12);
    EXPECT_EQ(got[1].name, "second");
    EXPECT_EQ(got[1].num, 200000005);
    EXPECT_EQ(got[1].consume, (std::vector<test::Record>{{1.5, "s", 20200101}}));
    EXPECT_TRUE(dev.boxes.empty());
    // The import still gives the number nothing more.
    write_file(kImport, "third b c d 5\n");
    import_file(root_);
    EXPECT_EQ(cards(root_).size(), 2u);
}

TEST_F(ImportFile, ReportsPastTheLastRowScrollTheScreen) {
    std::string file;
    for (int i = 1; i <= 17; ++i) file += "n c m k " + std::to_string(i) + "\n";
    write_file(kImport, file);
    import_file(root_);
    const test::Snapshot s = test::screen();
    // Line 15 lands on row 24; its new line and the next two reports (refused rows, so
    // printed where the cursor stood) scroll the screen up three rows.
    EXPECT_EQ(s.text(34, 7, cells(1, true)), report(1, true));
    EXPECT_EQ(s.text(34, 21, cells(15, true)), report(15, true));
    EXPECT_EQ(s.text(0, 22, cells(16, true)), report(16, true));
    EXPECT_EQ(s.text(0, 23, cells(17, true)), report(17, true));
    EXPECT_EQ(s.row(24), std::string(94, ' '));
    EXPECT_EQ(cards(root_).size(), 17u);
}

// The arena holds the imported cards and the loaded cards and records alike.
TEST_F(ImportFile, DeleteAllFreesImportedAndLoadedCardsAndRecords) {
    std::string file;
    for (int i = 1; i <= 300; ++i)
        file += "a-name-long-enough-for-the-heap c m k " + std::to_string(i) + "\n";
    write_file(kImport, file);
    write_file("data/save.txt",
               "n c m k 7\n0.000000 0 100000007 0 0 $\n2\n1.500000 a-site-long-enough-for-the-heap 20200101\n"
               "2.000000 b 20200102\n1\n3.000000 c 20200103\n");
    // The first round also makes what the readers keep for every later one.
    for (int round = 0; round < 2; ++round) {
        const long before = live_allocations();
        const long arena_before = RecordArena::live();
        Node* root = make_sentinel();
        import_file(root);
        {
            CoutCapture quiet;
            load_archive(root);
        }
        EXPECT_EQ(RecordArena::live(), arena_before + 1 + 300 + 1 + 3);
        delete_all(root);
        EXPECT_EQ(RecordArena::live(), arena_before);
        if (round == 1) {
            EXPECT_EQ(live_allocations(), before);
        }
    }
}

TEST_F(ImportFile, AMissingFileImportsNothingAndReportsNothing) {
    import_file(root_);
    EXPECT_EQ(root_->rson, nullptr);
    for (int row = 0; row <= 24; ++row) EXPECT_EQ(test::screen().row(row), std::string(94, ' '));
}

#ifndef _WIN32  // FIFOs, sockets and links to devices are POSIX's
// What is no regular file is not read: the import ends at once with its own line and
// adds nothing. A read would wait for a FIFO's writer, or read /dev/zero without end.
TEST_F(ImportFile, OnlyARegularFileIsReadAndAnythingElseEndsAtOnceWithItsLine) {
    for (const Obstacle& o : obstacles()) {
        SCOPED_TRACE(o.what);
        std::filesystem::remove_all("data");
        std::filesystem::create_directory("data");
        std::filesystem::remove("fifo");
        ASSERT_TRUE(o.make(kImport));
        const auto t0 = std::chrono::steady_clock::now();
        const int status = in_child(
            [this, &o] {
                import_file(root_);
                const std::string want = u8"import.txt未能导入（" + o.reason + u8"）";
                const test::Snapshot s = test::screen();
                if (root_->rson != nullptr) return 3;
                if (s.text(34, 10, test::cells_of(want)) != want) return 4;
                for (int row = 0; row <= 24; ++row)
                    if (row != 10 && s.row(row) != std::string(94, ' ')) return 5;
                return 0;
            },
            2);
        EXPECT_LT(seconds_since(t0), 1.0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A read that a signal interrupts is tried again; any other failed read stops the import
// with its line, on the row of the line it cut, which is not taken, nor any after it.
// The first read of the file gives `first` bytes, where it is not 0.
TEST_F(ImportFile, AnInterruptedReadGoesOnAndAFailedOneEndsWithItsLine) {
    const std::string file = "a b c d 7000778\ne f g h 7000779\ni j k l 7000780\n";
    struct ReadCase {
        const char* what;
        size_t first;  // bytes the first read gives (0: all it asks for)
        int error;     // of the second read, or of the first where `first` is 0
        std::vector<int> added;
        int cut_line;  // 0: none
    };
    const std::vector<ReadCase> cases = {
        {"an interrupted first read", 0, EINTR, {7000778, 7000779, 7000780}, 0},
        {"a read interrupted inside a number", 19, EINTR, {7000778, 7000779, 7000780}, 0},
        {"a failed first read", 0, EIO, {}, 1},
        {"a read failed inside a number", 19, EIO, {7000778}, 2},
        {"a read failed at a line's end", 16, EIO, {7000778}, 2},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        platform::reset_console();
        consoleSize();
        Node* r = registers_.fresh();
        root_ = r;
        write_file(kImport, file);
        {
            failing_calls::Plan plan;
            if (c.first != 0) plan.before(failing_calls::Call::read, [&plan, &c](int nth) {
                if (nth == 1) plan.read_at_most(c.first);
                if (nth == 2) plan.read_at_most(0);
            });
            plan.fail(failing_calls::Call::read, c.error, c.first != 0 ? 2 : 1);
            import_file(r);
        }
        std::vector<int> ids;
        for (const CardView& card : cards(r)) ids.push_back(card.id);
        EXPECT_EQ(ids, c.added);
        const test::Snapshot s = test::screen();
        for (int k = 1; k <= int(c.added.size()); ++k)
            EXPECT_EQ(s.text(34, 9 + k, cells(k, true)), report(k, true)) << s.dump();
        if (c.cut_line != 0) {
            const std::string cut = u8"import.txt第" + std::to_string(c.cut_line) + u8"行读取失败（" +
                                    std::strerror(c.error) + u8"），后面未导入";
            EXPECT_EQ(s.text(34, 9 + c.cut_line, test::cells_of(cut)), cut) << s.dump();
        }
        const int rows = c.cut_line != 0 ? c.cut_line : int(c.added.size());
        for (int row = 10 + rows; row <= 24; ++row) EXPECT_EQ(s.row(row), std::string(94, ' ')) << row;
    }
}

// A field longer than any text (4 KiB) makes its line malformed, and what the reader
// skips is not kept: a file of 1 GB of NUL bytes, with no line feed, ends within a few
// seconds with its line, under a memory limit far below its size. The address sanitizer
// needs more memory than the limit leaves.
TEST_F(ImportFile, AFieldLongerThanAnyTextIsMalformedAndNotKept) {
    write_file(kImport, std::string(4096, 'n') + " b c d 1\n" + std::string(4097, 'n') + " b c d 2\n" +
                            "a b c d " + std::string(4097, '0') + "3\ne f g h 4\n");
    import_file(root_);
    const test::Snapshot s = test::screen();
    const std::vector<bool> reports = {true, false, false, true};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(s.text(34, 9 + k, cells(k, reports[k - 1])), report(k, reports[k - 1]));
    std::vector<int> ids;
    for (const CardView& card : cards(root_)) ids.push_back(card.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 4}));
#ifndef CARD_SANITIZED_BUILD
    expect_endless_file_read_at_once(kImport, [this] {
        platform::reset_console();
        consoleSize();
        Node* r = registers_.fresh();
        import_file(r);
        if (r->rson != nullptr) return 3;
        return test::screen().text(34, 10, cells(1, false)) == report(1, false) ? 0 : 4;
    });
#endif
}
#endif

}  // namespace
