#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "failing_calls.h"
#include "files_fixture.h"
#include "platform/console_api.h"
#include "platform/file_api.h"
#include "screens/FrontEnd.h"
#include "store/password_hash.h"

using namespace files_test;

namespace {

const char* const kSave = "data/save.txt";

// One hash for the whole program: each costs a noticeable fraction of a second.
const std::string& secret_hash() {
    static const std::string h = password_hash::make("secret");
    return h;
}

std::string printf_fixed(double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// The first line of an archive whose texts are escaped.
const std::string kMark = "%NELK-ARCHIVE texts escaped as %XX\n";

const std::string kKeptOnExport =
    u8"现在导出存档将只写入已导入的同学，原存档会另存为带导出日期和时间的.bak文件";

// The load's box, for a load that stopped after `count` whole cards.
std::string stopped_at(int count) {
    return u8"存档在第" + std::to_string(count + 1) + u8"位同学处中断，" +
           (count == 0 ? std::string(u8"没有导入任何同学！")
                       : u8"只导入了前" + std::to_string(count) + u8"位同学！") +
           "\n" + kKeptOnExport;
}

// The load's box, for an archive that could not be read after `count` whole cards.
std::string unreadable_after(int count, const std::string& reason) {
    return u8"存档无法读取（" + reason + u8"），" +
           (count == 0 ? std::string(u8"没有导入任何同学！")
                       : u8"只导入了前" + std::to_string(count) + u8"位同学！") +
           "\n" + kKeptOnExport;
}

std::vector<std::string> data_folder() { return test::list_folder("data"); }

// The archive record of one card, in the plain token format, as a reference.
std::string plain_record(Node* n) {
    const Card& c = n->card;
    const Student& s = c.get_student();
    std::string r = s.get_name() + " " + s.get_college() + " " + s.get_major() + " " +
                    s.get_class_num() + " " + std::to_string(c.get_id()) + "\n";
    r += printf_fixed(c.get_money()) + " " + (c.get_lock() ? "1" : "0") + " " +
         std::to_string(c.get_num()) + " " + (c.get_indoor() ? "1" : "0") + " " +
         (c.get_activation() ? "1" : "0") + " " +
         (c.get_password().empty() ? std::string("$") : c.get_password()) + "\n";
    for (int list = 0; list < 2; ++list) {
        const Block* b = list == 0 ? n->consume_head : n->recharge_head;
        r += std::to_string(list == 0 ? n->get_total_consume() : n->get_total_recharge()) + "\n";
        for (; b != nullptr; b = b->next)
            r += printf_fixed(b->get_money()) + " " + b->get_site() + " " +
                 std::to_string(b->get_date()) + "\n";
    }
    return r;
}

class Archive : public ScratchFolder {};

TEST_F(Archive, WritesThePlainTokenFormatByteForByte) {
    Node* a = add_card(root_, "张三", 12345, 0, "", "计算机学院", "软件工程", "1班");
    push_record(a, true, 12.5, "食堂", 20200701);
    push_record(a, true, 3, "超市", 20200702);  // the newest, written first
    push_record(a, false, 100.25, "银行", 20200630);
    Node* b = add_card(root_, "Li", 2147483647, 1234.5678905, secret_hash(), "c", "m", "k", true,
                       true, true);

    export_archive(root_);

    // The tree's shape decides the order: preorder of the sentinel's right subtree.
    std::string expected;
    for (Node* n : nodes_below(root_)) expected += plain_record(n);
    EXPECT_EQ(read_text_file(kSave), expected);
    // The fixed parts of the format, spelt out.
    const std::string file = read_text_file(kSave);
    EXPECT_NE(file.find(std::string("张三 计算机学院 软件工程 1班 12345\n") +
                        "0.000000 0 100012345 0 0 $\n2\n3.000000 超市 20200702\n" +
                        "12.500000 食堂 20200701\n1\n100.250000 银行 20200630\n"),
              std::string::npos);
    EXPECT_NE(file.find("Li c m k 2147483647\n" + printf_fixed(1234.5678905) + " 1 2247483647 1 1 " +
                        secret_hash() + "\n0\n0\n"),
              std::string::npos);
    EXPECT_EQ(b->card.get_num(), 2247483647LL);
}

// The cards follow the tree in preorder: a node, its left subtree, its right subtree.
// With the priorities fixed, cards 1 to 7 added in ascending order make the tree
//             4
//         2       6
//       1   3   5   7
// so every writer, plain or escaped, full or appending, gives 4 2 1 3 6 5 7.
TEST_F(Archive, TheCardsAreWrittenInPreorderOfTheTree) {
    const int priority[] = {0, 4, 2, 5, 1, 6, 3, 7};  // by student number
    const std::vector<int> preorder = {4, 2, 1, 3, 6, 5, 7};
    struct Writer {
        const char* what;
        std::string name_of_1;  // a blank in it needs the escaped form
        std::function<void(Node*)> write;
    };
    const std::vector<Writer> writers = {
        {"output, plain", "n1", [](Node* r) { ASSERT_TRUE(export_archive(r)); }},
        {"output, escaped", "n 1", [](Node* r) { ASSERT_TRUE(export_archive(r)); }},
        {"out_all", "n1", [](Node* r) { out_all(r->rson); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        std::filesystem::remove(kSave);
        Node* r = fresh_register();
        for (int id = 1; id <= 7; ++id) {
            Node* n = new Node(id == 1 ? w.name_of_1 : "n" + std::to_string(id), "c", "m", "k", id,
                               0, false, 100000000 + id, false, false, "");
            n->card.change_value(priority[id]);
            add(*r, *n);
        }
        ASSERT_EQ(r->rson->card.get_id(), 4);
        w.write(r);
        const bool escaped = w.name_of_1 != "n1";
        std::string expected = escaped ? kMark : "";
        for (const int id : preorder)
            expected += (id == 1 ? (escaped ? std::string("%n%201") : w.name_of_1)
                                 : "n" + std::to_string(id)) +
                        " c m k " + std::to_string(id) + "\n0.000000 0 10000000" +
                        std::to_string(id) + " 0 0 $\n0\n0\n";
        EXPECT_EQ(read_text_file(kSave), expected);
    }
}

TEST_F(Archive, EmptyRegisterIsAnEmptyFileAndLeavesNoScratchFile) {
    const std::string old = "old b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    write_file(kSave, old);
    load(fresh_register());  // loaded whole: the export keeps it as save.txt.bak
    EXPECT_TRUE(export_archive(root_));
    EXPECT_EQ(read_file(kSave), "");
    EXPECT_EQ(read_file("data/save.txt.bak"), old);
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak", "save.txt.lock"}));
    load(root_);
    EXPECT_TRUE(nodes_below(root_).empty());
    EXPECT_TRUE(dev.boxes.empty());
}

// Texts that hold '%' in every field of a plain archive, as another writer of the
// format may have them: each comes back byte for byte, and so do the cards after it.
TEST_F(Archive, PlainArchivesWithPercentTextsLoadAndSaveByteForByte) {
    const std::vector<std::string> texts = {
        "%", "%%", "%41", "%a%", "%\xD5\xC5", "50%", "a%20b", "%a%zz", "%ab%",
        "%NELK-ARCHIVE", "%" + std::string(98, 'x'), "\x01%\x7F\x1A"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        const std::string file = t + " " + t + " " + t + " " + t + " 1\n" +
                                 "1.000000 0 100000001 0 0 $\n1\n2.000000 " + t +
                                 " 20200101\n1\n3.000000 " + t + " 20200102\n" +
                                 "b c d e 2\n0.000000 0 100000002 0 0 $\n0\n0\n";
        write_file(kSave, file);
        Node* r = fresh_register();
        load(r);
        EXPECT_TRUE(dev.boxes.empty());
        const Node* n = find(*r, 1);
        ASSERT_NE(n, nullptr);
        const Student& s = n->card.get_student();
        EXPECT_EQ(s.get_name(), t);
        EXPECT_EQ(s.get_college(), t);
        EXPECT_EQ(s.get_major(), t);
        EXPECT_EQ(s.get_class_num(), t);
        EXPECT_EQ(records(n->consume_head), (std::vector<Record>{{2, t, 20200101}}));
        EXPECT_EQ(records(n->recharge_head), (std::vector<Record>{{3, t, 20200102}}));
        ASSERT_NE(find(*r, 2), nullptr);
        EXPECT_TRUE(export_archive(r));
        std::string expected;
        for (Node* c : nodes_below(r)) expected += plain_record(c);
        EXPECT_EQ(read_text_file(kSave), expected);
    }
}

// 99 bytes is the longest text that the plain form carries as one token.
TEST_F(Archive, NinetyNineBytesArePlainAndAHundredAreEscaped) {
    const std::string t99(99, 'n'), t100(100, 'c');
    add_card(root_, t99, 1, 0, "", "c", "m", "k");
    EXPECT_TRUE(export_archive(root_));
    EXPECT_EQ(read_text_file(kSave), t99 + " c m k 1\n0.000000 0 100000001 0 0 $\n0\n0\n");

    // A hundred bytes mark the archive; the 99 bytes stay one bare token in it.
    Node* r = fresh_register();
    add_card(r, t99, 2, 0, "", t100, "m", "k");
    EXPECT_TRUE(export_archive(r));
    EXPECT_EQ(read_text_file(kSave), kMark + t99 + " %" + std::string(97, 'c') + "% %ccc m k 2\n" +
                                    "0.000000 0 100000002 0 0 $\n0\n0\n");
    Node* back = fresh_register();
    load(back);
    EXPECT_EQ(cards(back), cards(r));
    EXPECT_TRUE(dev.boxes.empty());
}

TEST_F(Archive, BalancesAndAmountsAreWrittenAsPrintfWritesThem) {
    std::mt19937_64 gen(7);
    std::vector<double> values = {0.0,       -0.0,          1.0 / 128,  3.0 / 128, 0.0078125,
                                  2.5e-7,    5e-7,          -5e-7,      0.1234567, 99999.99,
                                  1e11,      999999999999.9999, 1e12,   1e15,      1e300,
                                  -1e300,    4.9e-324,      1e-300,     123456.0000005,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 300; ++i) {
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        values.push_back(d(gen));
        values.push_back(std::ldexp(double(gen() % 100000), -int(gen() % 40)));  // many ties
    }
    Node* n = add_card(root_, "n", 1, 0);
    std::string expected;
    for (double v : values) {
        push_record(n, true, v, "s", 1);
        expected = printf_fixed(v) + " s 1\n" + expected;
    }
    export_archive(root_);
    const std::string file = read_text_file(kSave);
    const size_t start = file.find('\n', file.find('\n', file.find('\n') + 1) + 1) + 1;
    EXPECT_EQ(file.substr(start, expected.size()), expected);
}

// Texts that the plain token format cannot carry, and some that look like escapes.
std::string hostile_text(std::mt19937& gen) {
    static const std::vector<std::string> fixed = {
        "", " ", "two words", "tab\there", "line\nbreak", "cr\r\n", "%", "%41", "50%",
        "%%", "$", "a%", std::string(99, 'x'), std::string(100, 'y'), std::string(250, '%'),
        "\xB9\x5C\xB9\x7C",                       // GBK with '\' and '|' as trail bytes
        "\xD5\xC5\x25", "\x1A\x01\x7F", std::string("nul\0byte", 8), "\xFF\x80\x40",
        "\xB2\xE2 \xCA\xD4"};
    std::uniform_int_distribution<int> pick(0, int(fixed.size()) + 3);
    const int k = pick(gen);
    if (k < int(fixed.size())) return fixed[size_t(k)];
    std::uniform_int_distribution<int> len(0, 260), byte(0, 255);
    std::string s(size_t(len(gen)), ' ');
    for (char& c : s) c = char(byte(gen));
    return s;
}

TEST_F(Archive, SaveLoadSaveLoadKeepsEveryHostileText) {
    std::mt19937 gen(2024);
    for (int round = 0; round < 4; ++round) {
        Node* r0 = fresh_register();
        std::uniform_int_distribution<int> cards_n(1, 12), recs(0, 4), amount(0, 99999999),
            date(19000101, 20991231);
        const int n = cards_n(gen);
        for (int i = 0; i < n; ++i) {
            Node* c = new Node(hostile_text(gen), hostile_text(gen), hostile_text(gen),
                               hostile_text(gen), 1000 * round + i * 7 + 1, amount(gen) / 100.0,
                               i % 2 == 0, 100000000LL * (1 + i % 3) + i, i % 3 == 0, i % 4 != 0,
                               i == 0 ? secret_hash() : std::string());
            add(*r0, *c);
            for (int list = 0; list < 2; ++list)
                for (int k = recs(gen); k > 0; --k)
                    push_record(c, list == 0, amount(gen) / 1000.0, hostile_text(gen), date(gen));
        }
        export_archive(r0);
        const std::string f1 = read_text_file(kSave);
        Node* r1 = fresh_register();
        load(r1);
        ASSERT_EQ(cards(r1), reversed_lists(cards(r0))) << "round " << round;
        export_archive(r1);
        Node* r2 = fresh_register();
        load(r2);
        ASSERT_EQ(cards(r2), cards(r0)) << "round " << round;
        export_archive(r2);
        // The order of the cards follows the new priorities; the records themselves
        // are the same bytes.
        const std::string f3 = read_text_file(kSave);
        EXPECT_EQ(f3.size(), f1.size());
        Node* r3 = fresh_register();
        load(r3);
        EXPECT_EQ(cards(r3), reversed_lists(cards(r0)));
    }
    EXPECT_TRUE(dev.boxes.empty());
}

// An export many times the writer's 64 KiB buffer, of escaped texts whose lengths
// straddle the split of a token (31 to 35 blanks and a letter), so the buffer fills at
// every kind of write: it reads back exactly. A byte written past the buffer shows only
// in the sanitizer build, which runs this too.
TEST_F(Archive, AnExportThatCrossesTheWritersBufferManyTimesIsExact) {
    auto text = [](int i) { return std::string(size_t(31 + i % 5), ' ') + char('a' + i % 26); };
    for (int i = 0; i < 1500; ++i) {
        Node* n = add_card(root_, text(i), i + 1, i * 0.25, "", text(i + 1), text(i + 2), text(i + 3));
        if (i % 7 == 0) push_record(n, i % 2 == 0, i, text(i + 4), 20200101 + i);
    }
    ASSERT_TRUE(export_archive(root_));
    EXPECT_GT(read_file(kSave).size(), size_t(10) << 16);
    Node* back = fresh_register();
    load(back);
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_EQ(cards(back), cards(root_));
}

// No writer of ours makes lower-case escapes, but an edited archive may hold them.
TEST_F(Archive, AMarkedArchiveReadsEscapesInLowerCase) {
    write_file(kSave, kMark + "%a%2cb %%e4%b8%ad %x%0a%0D%7f %y%2c% %%2cz 1\n" +
                          "0.000000 0 100000001 0 0 $\n1\n1.000000 %%20%Af 20200101\n0\n");
    load(root_);
    EXPECT_TRUE(dev.boxes.empty());
    const Node* n = find(*root_, 1);
    ASSERT_NE(n, nullptr);
    const Student& s = n->card.get_student();
    EXPECT_EQ(s.get_name(), "a,b");
    EXPECT_EQ(s.get_college(), "\xE4\xB8\xAD");
    EXPECT_EQ(s.get_major(), "x\n\r\x7F");
    EXPECT_EQ(s.get_class_num(), "y,,z");
    EXPECT_EQ(records(n->consume_head), (std::vector<Record>{{1, " \xAF", 20200101}}));
}

TEST_F(Archive, EscapedTokensStayWithinNinetyNineBytesAndPlainTextsAreUntouched) {
    Node* a = add_card(root_, std::string(1000, 'n'), 5, 0, "", "a b", "", "x%y");
    push_record(a, true, 1, std::string(300, ' '), 20200101);
    add_card(root_, "plain\xD6\xD0\xCE\xC4", 6, 0, "", "\xB9\x5C", "m", "k");
    export_archive(root_);
    const std::string file = read_text_file(kSave);
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find_first_of(" \n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 99u) << file.substr(start, 40);
        start = end + 1;
    }
    EXPECT_EQ(file.compare(0, kMark.size(), kMark), 0);
    EXPECT_NE(file.find("plain\xD6\xD0\xCE\xC4 \xB9\x5C m k 6\n"), std::string::npos);
    EXPECT_NE(file.find(" %a%20b % %x%25y 5\n"), std::string::npos);
}

// In an escaped archive a control byte, DEL among them, is written as its escape: alone,
// after a GBK lead byte that it cannot pair with, and after a whole GBK character.
TEST_F(Archive, AnEscapedArchiveWritesEveryControlByteAsItsEscape) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char b : test::control_bytes()) {
        const unsigned char u = static_cast<unsigned char>(b);
        SCOPED_TRACE(int(u));
        const std::string escape = std::string("%") + hex[u >> 4] + hex[u & 15];
        Node* r = fresh_register();
        add_card(r, "a b", 1, 0, "", std::string(1, b), "\x81" + std::string(1, b),
                 "\xD6\xD0" + std::string(1, b));
        ASSERT_TRUE(export_archive(r));
        EXPECT_EQ(read_text_file(kSave), kMark + "%a%20b %" + escape + " %\x81" + escape +
                                            " %\xD6\xD0" + escape +
                                            " 1\n0.000000 0 100000001 0 0 $\n0\n0\n");
        Node* back = fresh_register();
        load(back);
        EXPECT_EQ(cards(back), cards(r));
    }
    EXPECT_TRUE(dev.boxes.empty());
}

// Whether every byte of 0x81 to 0xFE begins a GBK pair with the byte after it.
bool valid_gbk(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x81 || c == 0xFF) continue;
        if (i + 1 == s.size()) return false;
        const unsigned char t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

TEST_F(Archive, LongTextsAreSplitBetweenCharactersSoTheFileStaysGbk) {
    std::string chinese;
    for (int i = 0; i < 150; ++i) chinese += "\xD6\xD0";  // 中
    for (const std::string& t : {chinese, "a" + chinese, "a b" + chinese, chinese + " \xCE\xC4"}) {
        Node* r = fresh_register();
        add_card(r, t, 1, 0, "", "c", "m", "k");
        push_record(r->rson, true, 1, t, 20200101);
        EXPECT_TRUE(export_archive(r));
        EXPECT_TRUE(valid_gbk(read_file(kSave))) << read_file(kSave);
        Node* back = fresh_register();
        load(back);
        EXPECT_EQ(cards(back), cards(r));
    }
}

TEST_F(Archive, ReadsThePlainFormatWithCrLfAndReversesTheLists) {
    write_file(kSave,
               "Wang college major class 42\r\n"
               "10.500000 0 100000042 1 1 $\r\n"
               "3\r\n"
               "1.000000 r1 20200103\r\n"
               "2.000000 r2 20200102\r\n"
               "3.000000 r3 20200101\r\n"
               "0\r\n");
    load(root_);
    Node* n = find(*root_, 42);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->card.get_student().get_name(), "Wang");
    EXPECT_EQ(n->card.get_money(), 10.5);
    EXPECT_TRUE(n->card.get_indoor());
    EXPECT_TRUE(n->card.get_activation());
    EXPECT_FALSE(n->card.get_lock());
    EXPECT_EQ(n->card.get_password(), "");
    EXPECT_EQ(n->get_total_consume(), 3);
    const std::vector<Record> expected = {
        {3, "r3", 20200101}, {2, "r2", 20200102}, {1, "r1", 20200103}};
    EXPECT_EQ(records(n->consume_head), expected);
    EXPECT_EQ(n->recharge_head, nullptr);
}

TEST_F(Archive, LongTokensOfTheFileAreReadWholeWithoutOverrun) {
    // The longest text the reader takes, across the edge of its 64 KiB buffer.
    const std::string huge(4096, 'h');
    write_file(kSave, std::string(65536 - 2000, ' ') + huge + " " + std::string(150, 'c') +
                          " m k 7\n0.000000 0 100000007 0 0 $\n0\n0\n");
    load(root_);
    EXPECT_TRUE(dev.boxes.empty());
    Node* n = find(*root_, 7);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->card.get_student().get_name(), huge);
    EXPECT_EQ(n->card.get_student().get_college(), std::string(150, 'c'));
}

// A NUL or another control byte inside a token of a plain archive is part of its text, as
// the runtime library's "%s" reads it, also at the edges of the reader's 64 KiB buffer.
TEST_F(Archive, NulsAndControlBytesInsidePlainTokensBelongToTheirText) {
    const std::string nul("a\0b", 3);
    for (size_t pad : {size_t(0), size_t(65533), size_t(65534), size_t(65535), size_t(65536)}) {
        SCOPED_TRACE(pad);
        // Blanks before the name put its bytes where the pad says, the name no longer
        // than a text may be.
        const size_t letters = std::min(pad, size_t(4000));
        const std::string name = std::string(letters, 'p') + nul;
        write_file(kSave, std::string(pad - letters, ' ') + name + " \x01\x1F " + nul + " k\x7F 1\n0.000000 0 100000001 0 0 $\n1\n" +
                              "1.000000 " + nul + "\x1A 20200101\n0\n");
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        EXPECT_TRUE(dev.boxes.empty());
        const std::vector<CardView> got = cards(r);
        ASSERT_EQ(got.size(), 1u);
        const CardView& c = got[0];
        EXPECT_EQ((std::vector<std::string>{c.name, c.college, c.major, c.class_num}),
                  (std::vector<std::string>{name, "\x01\x1F", nul, "k\x7F"}));
        EXPECT_EQ(c.consume, (std::vector<Record>{{1, nul + "\x1A", 20200101}}));
    }
}

TEST_F(Archive, CutAtEveryByteLoadsACompletePrefixOfTheCards) {
    for (int i = 0; i < 4; ++i) {
        Node* c = add_card(root_, i == 1 ? "two words" : "n" + std::to_string(i), 10 + i,
                           i * 1.5, i == 2 ? secret_hash() : "");
        for (int k = 0; k < i; ++k) push_record(c, k % 2 == 0, k + 0.25, k == 1 ? "" : "site", 20200101 + k);
    }
    export_archive(root_);
    const std::string full = read_text_file(kSave);
    // Where each card's record ends, in file order.
    Node* whole = fresh_register();
    load(whole);
    std::vector<size_t> ends;
    std::vector<CardView> in_order;
    ASSERT_EQ(full.compare(0, kMark.size(), kMark), 0);  // "two words" needs escapes
    {
        size_t pos = kMark.size();
        auto next_line = [&] {
            const size_t e = full.find('\n', pos);
            std::string line = full.substr(pos, e - pos);
            pos = e + 1;
            return line;
        };
        while (pos < full.size()) {
            next_line();
            next_line();
            for (int list = 0; list < 2; ++list)
                for (int k = std::stoi(next_line()); k > 0; --k) next_line();
            ends.push_back(pos);
        }
    }
    ASSERT_EQ(ends.size(), 4u);
    const std::vector<CardView> all = cards(whole);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        write_file(kSave, full.substr(0, cut));
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        const std::vector<CardView> got = cards(r);
        size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut) ++complete;
        ASSERT_EQ(got.size(), complete) << "cut at " << cut;
        // Only a cut between two cards goes unreported.
        const bool between = cut == 0 || cut == kMark.size() || (complete > 0 && ends[complete - 1] == cut);
        if (between) {
            EXPECT_TRUE(dev.boxes.empty()) << "cut at " << cut;
        } else {
            ASSERT_EQ(dev.boxes.size(), 1u) << "cut at " << cut;
            EXPECT_EQ(dev.boxes[0].caption, u8"存档损坏");
            EXPECT_EQ(dev.boxes[0].text, stopped_at(int(complete))) << "cut at " << cut;
        }
        for (const CardView& c : got) {
            EXPECT_NE(std::find(all.begin(), all.end(), c), all.end()) << "cut at " << cut;
            EXPECT_EQ(size_t(c.total_consume), c.consume.size());
            EXPECT_EQ(size_t(c.total_recharge), c.recharge.size());
        }
    }
}

struct Malformed {
    const char* what;
    std::string file;
    std::vector<int> loaded;  // student numbers of the cards kept
    bool whole;               // read to its end, so nothing is reported
};

TEST_F(Archive, MalformedFilesKeepTheCardsBeforeTheFaultAndSaySo) {
    const std::string good = "a b c d 1\n1.000000 0 100000001 0 0 $\n0\n0\n";
    const std::string card2 = "e f g h 2\n0.000000 0 100000002 0 0 $\n";
    const std::string card3 = "i j k l 3\n0.000000 0 100000003 0 0 $\n0\n0\n";
    const std::vector<Malformed> cases = {
        {"count beyond the records", good + card2 + "5\n1.000000 s 1\n2.000000 s 2\n", {1}, false},
        {"huge count, nothing after", good + card2 + "2147483647\n", {1}, false},
        {"negative count", good + card2 + "-1\n0\n", {1}, false},
        {"student number not a number", good + "e f g h x2\n0.000000 0 100000002 0 0 $\n0\n0\n" + good, {1}, false},
        {"student number too large", good + "e f g h 2147483648\n0.000000 0 100000002 0 0 $\n0\n0\n", {1}, false},
        {"card number too large", good + "e f g h 2\n0.000000 0 9223372036854775808 0 0 $\n0\n0\n", {1}, false},
        {"balance not a number", good + "e f g h 2\nabc 0 100000002 0 0 $\n0\n0\n", {1}, false},
        {"amount not a number", good + card2 + "1\n1.0x s 3\n0\n", {1}, false},
        {"date missing at the end", good + card2 + "0\n1\n1.000000 s", {1}, false},
        {"cut inside the last date", good + card2 + "0\n1\n1.000000 s 2020", {1}, false},
        {"a token cut off after a whole card", good + "e", {1}, false},
        {"nothing but blanks", " \n\r\n\t ", {}, true},
        {"flags other than 1 read as false", "a b c d 3\n0.000000 7 100000003 -1 2 $\n0\n0\n", {3}, true},
        {"a plain text that looks like an escape", "%a%zz b c d 4\n0.000000 0 100000004 0 0 $\n0\n0\n", {4}, true},
        {"marked: a continuation that never ends", kMark + good + "%ab% e f g h 2\n", {1}, false},
        {"marked: a continuation followed by a bare token", kMark + good + "%ab% plain f g h 2\n0.000000 0 100000002 0 0 $\n0\n0\n", {1}, false},
        {"marked: an escape that is not ours", kMark + good + "%a%zz b c d 4\n0.000000 0 100000004 0 0 $\n0\n0\n", {1}, false},
        {"marked, with CR LF", "%NELK-ARCHIVE texts escaped as %XX\r\n%a%20b c d e 5\r\n0.000000 0 100000005 0 0 $\r\n0\r\n0\r\n", {5}, true},
        {"the mark alone", kMark, {}, true},
        {"the mark with more on its line", "%NELK-ARCHIVE texts escaped as %XX 7\n0.000000 0 100000007 0 0 $\n0\n0\n", {}, false},
        // Without the mark no text is decoded, even where only the escapes would let
        // the archive be read whole.
        {"unmarked: escapes stop the load", good + "%a% %b c d e 2\n0.000000 0 100000002 0 0 $\n0\n0\n" + card3 + "x", {1}, false},
        {"unmarked: texts with % read as they stand", good + "%a% c d e 2\n0.000000 0 100000002 0 0 $\n0\n0\n" + card3 + "x", {1, 2, 3}, false},
        {"unmarked: a long text in escapes is not decoded", good + "%" + std::string(97, 'x') + "% %yy c d e 6\n0.000000 0 100000006 0 0 $\n1\n1.000000 % 20200101\n0\n", {1}, false},
    };
    for (const Malformed& m : cases) {
        write_file(kSave, m.file);
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        std::vector<int> ids;
        for (const CardView& c : cards(r)) {
            ids.push_back(c.id);
            EXPECT_EQ(size_t(c.total_consume), c.consume.size()) << m.what;
            EXPECT_EQ(size_t(c.total_recharge), c.recharge.size()) << m.what;
        }
        EXPECT_EQ(ids, m.loaded) << m.what;
        if (m.whole) {
            EXPECT_TRUE(dev.boxes.empty()) << m.what;
        } else {
            ASSERT_EQ(dev.boxes.size(), 1u) << m.what;
            EXPECT_EQ(dev.boxes[0].caption, u8"存档损坏");
            EXPECT_EQ(dev.boxes[0].text, stopped_at(int(m.loaded.size()))) << m.what;
        }
    }
    write_file(kSave, "a b c d 3\n0.000000 7 100000003 -1 2 $\n0\n0\n%a%zz b c d 4\n0.000000 0 100000004 0 0 $\n0\n0\n");
    load(root_);
    EXPECT_FALSE(find(*root_, 3)->card.get_lock());
    EXPECT_FALSE(find(*root_, 3)->card.get_indoor());
    EXPECT_FALSE(find(*root_, 3)->card.get_activation());
    EXPECT_EQ(find(*root_, 4)->card.get_student().get_name(), "%a%zz");
}

TEST_F(Archive, BalancesAndAmountsMustBeFiniteDecimals) {
    const std::string good = "a b c d 1\n1.000000 0 100000001 0 0 $\n0\n0\n";
    auto archive = [&good](const std::string& balance, const std::string& amount) {
        return good + "e f g h 2\n" + balance + " 0 100000002 0 0 $\n1\n" + amount +
               " s 20200101\n0\ni j k l 3\n0.000000 0 100000003 0 0 $\n0\n0\n";
    };
    for (const std::string v : {"nan", "-nan", "NAN", "inf", "-inf", "infinity", "1e999", "1e5",
                                "1E5", "0x1p3", "0x10", "1.5e2", "+-1", "1..0", ".", "-", "1,5"}) {
        for (bool balance : {true, false}) {
            write_file(kSave, balance ? archive(v, "1.000000") : archive("1.000000", v));
            Node* r = fresh_register();
            dev.boxes.clear();
            load(r);
            EXPECT_EQ(nodes_below(r).size(), 1u) << v;
            ASSERT_EQ(dev.boxes.size(), 1u) << v;
            EXPECT_EQ(dev.boxes[0].text, stopped_at(1)) << v;
        }
    }
    const std::vector<std::pair<std::string, double>> accepted = {
        {"5", 5},    {"-5", -5},  {"+5", 5}, {"5.", 5}, {".5", 0.5}, {"007.250000", 7.25},
        {"0.1234567", 0.1234567}, {"-0.000000", 0}, {"1" + std::string(300, '0') + ".000000", 1e300}};
    dev.boxes.clear();
    for (const auto& [text, value] : accepted) {
        write_file(kSave, archive(text, text));
        Node* r = fresh_register();
        load(r);
        ASSERT_EQ(nodes_below(r).size(), 3u) << text;
        EXPECT_EQ(find(*r, 2)->card.get_money(), value) << text;
        EXPECT_EQ(find(*r, 2)->consume_head->get_money(), value) << text;
    }
    EXPECT_TRUE(dev.boxes.empty());
}

// The largest and smallest value of each number field loads; one beyond stops the load
// at its card with the box. Nothing wraps round or becomes infinity.
TEST_F(Archive, NumbersAtTheEdgesOfTheirFieldsLoadAndOneBeyondStopsTheLoad) {
    enum Field { id, balance, lock, num, amount, date };
    struct Edge {
        Field field;
        std::string token;
        bool loads;
    };
    const std::string max = printf_fixed(std::numeric_limits<double>::max());
    const std::string too_big = "1" + std::string(309, '0') + ".000000";
    const std::vector<Edge> edges = {
        {id, "2147483647", true},
        {id, "-2147483648", true},
        {id, "2147483648", false},
        {id, "-2147483649", false},
        {id, "4294967298", false},  // 2^32 + 2: 32 bits would wrap to 2
        {num, "9223372036854775807", true},
        {num, "-9223372036854775808", true},
        {num, "9223372036854775808", false},
        {num, "-9223372036854775809", false},
        {num, "18446744073709551617", false},  // 2^64 + 1: 64 bits would wrap to 1
        {lock, "-2147483648", true},
        {lock, "4294967297", false},
        {date, "2147483647", true},
        {date, "-2147483648", true},
        {date, "2147483648", false},
        {balance, max, true},
        {balance, "-" + max, true},
        {balance, too_big, false},
        {balance, "-" + too_big, false},
        {amount, max, true},
        {amount, "-" + max, true},
        {amount, too_big, false},
    };
    const std::string first = "a b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    const std::string last = "i j k l 3\n0.000000 0 100000003 0 0 $\n0\n0\n";
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.token);
        std::string t[] = {"2", "0.000000", "0", "100000002", "1.000000", "20200101"};
        t[e.field] = e.token;
        write_file(kSave, first + "e f g h " + t[id] + "\n" + t[balance] + " " + t[lock] + " " +
                              t[num] + " 0 0 $\n1\n" + t[amount] + " s " + t[date] + "\n0\n" + last);
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        if (!e.loads) {
            EXPECT_EQ(nodes_below(r).size(), 1u);
            ASSERT_EQ(dev.boxes.size(), 1u);
            EXPECT_EQ(dev.boxes[0].text, stopped_at(1));
            continue;
        }
        EXPECT_TRUE(dev.boxes.empty());
        const std::vector<CardView> got = cards(r);
        ASSERT_EQ(got.size(), 3u);
        const auto second = std::find_if(got.begin(), got.end(),
                                         [](const CardView& c) { return c.name == "e"; });
        ASSERT_NE(second, got.end());
        const char* text = e.token.c_str();
        switch (e.field) {
            case id:
                EXPECT_EQ(second->id, std::strtoll(text, nullptr, 10));
                EXPECT_EQ(second->student_id, second->id);
                break;
            case num: EXPECT_EQ(second->num, std::strtoll(text, nullptr, 10)); break;
            case lock: EXPECT_FALSE(second->lock); break;
            case date: EXPECT_EQ(second->consume.at(0).date, std::strtoll(text, nullptr, 10)); break;
            case balance: EXPECT_EQ(second->money, std::strtod(text, nullptr)); break;
            case amount: EXPECT_EQ(second->consume.at(0).money, std::strtod(text, nullptr)); break;
        }
    }
}

// The extremes survive an export and a load, the largest student number the import file
// takes among them.
TEST_F(Archive, TheLargestValuesOfEachFieldSurviveAnExportAndALoad) {
    const double max = std::numeric_limits<double>::max();
    Node* top = add_card(root_, "top", INT32_MAX, max);
    top->card.change_num(INT64_MAX);
    push_record(top, true, -max, "low", INT32_MIN);
    Node* low = add_card(root_, "low", 1, -max);
    low->card.change_num(INT64_MIN);
    push_record(low, false, max, "high", INT32_MAX);
    ASSERT_TRUE(export_archive(root_));
    Node* back = fresh_register();
    load(back);
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_EQ(cards(back), cards(root_));
    ASSERT_NE(find(*back, INT32_MAX), nullptr);
    EXPECT_EQ(find(*back, INT32_MAX)->card.get_num(), INT64_MAX);
}

// A load that stopped early, then an export: the archive that was there is kept byte for
// byte under a name of its own, which the box gives; save.txt.bak is left alone, and so
// is the copy of an earlier export in the same second.
TEST_F(Archive, ADamagedArchiveThenAnExportKeepsTheWholeFileUnderANameOfItsOwn) {
    for (int i = 0; i < 30; ++i) add_card(root_, "n" + std::to_string(i), 100 + i, i + 0.5);
    ASSERT_TRUE(export_archive(root_));
    const std::string full = read_file(kSave);
    const size_t second_balance = [&full] {  // each card takes four lines
        size_t p = 0;
        for (int i = 0; i < 5; ++i) p = full.find('\n', p) + 1;
        return p;
    }();
    std::string one_byte = full, not_a_number = full;
    one_byte[second_balance] = 'x';
    not_a_number.replace(second_balance, full.find(' ', second_balance) - second_balance, "nan");
    write_file("data/save.txt.bak", "an earlier backup\n");
    std::vector<std::string> kept;
    for (const std::string& damaged : {one_byte, not_a_number}) {
        write_file(kSave, damaged);
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        ASSERT_EQ(nodes_below(r).size(), 1u);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].text, stopped_at(1));
        EXPECT_TRUE(export_archive(r));
        EXPECT_EQ(read_text_file(kSave), plain_record(nodes_below(r)[0]));
        const std::vector<std::string> now = test::kept_archives();
        ASSERT_EQ(now.size(), kept.size() + 1);
        const std::string added = test::added_name(kept, now);
        kept = now;
        EXPECT_EQ(read_file("data/" + added), damaged);
        ASSERT_EQ(dev.boxes.size(), 2u);
        EXPECT_EQ(dev.boxes[1].caption, u8"存档已导出");
        const std::string kept_at = std::string(platform::save_path, 5) + added;  // data/ as written
        EXPECT_EQ(dev.boxes[1].text, u8"本次没有完整导入原存档，原存档已另存为" + kept_at +
                                  u8"\n以后的导出不会覆盖它");
    }
    EXPECT_EQ(read_file("data/save.txt.bak"), "an earlier backup\n");
    EXPECT_EQ(data_folder().size(), 5u) << "with the lock file";
}

// The box of an export that kept the archive there under a name of its own.
std::string kept_box(const std::string& why, const std::string& name) {
    return why + std::string(platform::save_path, 5) + name + u8"\n以后的导出不会覆盖它";
}

// The archive changed on disk after this run loaded it, or after this run wrote it
// last: the export keeps the file that is there under a name of its own and says so;
// the register's cards are written, and nothing is lost.
TEST_F(Archive, AnArchiveThatChangedOnDiskIsKeptUnderANameOfItsOwn) {
    const std::string ours = "ours b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    const std::string theirs = "theirs b c d 2\n0.000000 0 100000002 0 0 $\n0\n0\n";
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    std::vector<Change> changes = {
        {"an editor saved it in place",
         [&] {
             FILE* f = std::fopen(kSave, "ab");
             std::fputs(theirs.c_str(), f);
             std::fclose(f);
         }},
        {"a copy of the same size was put in its place",
         [&] {
             const auto when = std::filesystem::last_write_time(kSave);
             write_file("data/restored", "ours b c d 3\n0.000000 0 100000003 0 0 $\n0\n0\n");
             std::filesystem::last_write_time("data/restored", when);
             std::filesystem::rename("data/restored", kSave);
         }},
        {"only its time changed",
         [&] {
             std::filesystem::last_write_time(
                 kSave, std::filesystem::last_write_time(kSave) + std::chrono::seconds(1));
         }},
    };
#ifndef _WIN32
    // Same file, same size, same second: only the nanoseconds tell.
    changes.push_back({"rewritten in place within the same second", [&] {
                           struct stat before;
                           ASSERT_EQ(stat(kSave, &before), 0);
                           FILE* f = std::fopen(kSave, "r+b");
                           ASSERT_NE(f, nullptr);
                           std::fputs("OURS", f);
                           std::fclose(f);
                           timespec times[2] = {before.st_atim, before.st_mtim};
                           times[1].tv_nsec = (before.st_mtim.tv_nsec + 500000000) % 1000000000;
                           ASSERT_EQ(utimensat(AT_FDCWD, kSave, times, 0), 0);
                           struct stat after;
                           ASSERT_EQ(stat(kSave, &after), 0);
                           ASSERT_EQ(after.st_ino, before.st_ino);
                           ASSERT_EQ(after.st_size, before.st_size);
                           ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
                           ASSERT_NE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec)
                               << "the file system keeps no nanoseconds";
                       }});
#endif
    for (const bool after_export : {false, true}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (after_export ? ", after an export" : ", after the load"));
            std::filesystem::remove_all("data");
            std::filesystem::create_directory("data");
            write_file(kSave, ours);
            Node* r = fresh_register();
            load(r);
            if (after_export) {
                ASSERT_TRUE(export_archive(r));
            }
            c.make();
            const std::string changed = read_file(kSave);
            dev.boxes.clear();
            ASSERT_TRUE(export_archive(r));
            EXPECT_EQ(read_text_file(kSave), ours);
            const std::vector<std::string> kept = test::kept_archives();
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(read_file("data/" + kept[0]), changed);
            ASSERT_EQ(dev.boxes.size(), 1u);
            EXPECT_EQ(dev.boxes[0].caption, u8"存档已导出");
            EXPECT_EQ(dev.boxes[0].text,
                      kept_box(after_export ? u8"存档在上次导出后被改动过，改动后的存档已另存为"
                                            : u8"存档在本次导入后被改动过，改动后的存档已另存为",
                               kept[0]));
            // The run knows the file it wrote: the next export keeps it as save.txt.bak.
            dev.boxes.clear();
            ASSERT_TRUE(export_archive(r));
            EXPECT_TRUE(dev.boxes.empty());
            EXPECT_EQ(read_text_file("data/save.txt.bak"), ours);
            EXPECT_EQ(test::kept_archives(), kept);
        }
    }
}

// The box of a failed export: the step that failed and its reason (on Windows the
// system's own text may stand there instead).
// "<new>" in `step` stands for this process's new file.
void expect_export_failure(const test::BoxRecord& box, std::string step,
                           const std::string& reason) {
    EXPECT_EQ(box.caption, u8"导出失败");
    const size_t at = step.find("<new>");
    if (at != std::string::npos)
        step.replace(at, 5, "save.txt." + std::to_string(platform::own_pid()) + ".new");
    const std::string before = u8"存档导出失败：" + step + u8"（";
    const std::string after = u8"）\n原存档未改动，请重试或选择“否”";
#ifdef _WIN32
    (void)reason;
    EXPECT_EQ(box.text.compare(0, before.size(), before), 0) << box.text;
    EXPECT_EQ(box.text.compare(box.text.size() - after.size(), after.size(), after), 0) << box.text;
#else
    EXPECT_EQ(box.text, before + reason + after);
#endif
}

// The reasons of the common causes, in Chinese.
const std::string kNoPermission = u8"没有权限", kFolderInTheWay = u8"该处有同名的文件夹",
                  kNoSuchFile = u8"文件或文件夹不存在";

TEST_F(Archive, AFailedSaveIsReportedAndLeavesTheArchiveAsItWas) {
    add_card(root_, "new", 9);
    const std::string old = "old b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    const std::string pid = std::to_string(getpid());
    struct Fault {
        const char* what;
        std::string obstacle;  // a folder in the way (root may write anywhere else)
        std::string step, reason;
    };
    const std::vector<Fault> faults = {
        {"the lock file's place", "data/save.txt.lock/full", u8"无法锁定文件save.txt.lock",
         u8"该处是文件夹，不是普通文件"},
        {"the backup's place", "data/save.txt.bak/full", u8"无法保留原文件为save.txt.bak",
         kFolderInTheWay},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        std::filesystem::remove_all("data");
        std::filesystem::create_directories(f.obstacle);
        write_file(kSave, old);
        load(fresh_register());  // loaded whole: the export keeps it as save.txt.bak
        const std::vector<std::string> before = data_folder();
        dev.boxes.clear();
        EXPECT_FALSE(export_archive(root_));
        EXPECT_EQ(read_file(kSave), old);
        EXPECT_EQ(data_folder(), before);
        ASSERT_EQ(dev.boxes.size(), 1u);
        expect_export_failure(dev.boxes[0], f.step, f.reason);
    }

    // data/ missing: nothing is written, nothing is created.
    std::filesystem::remove_all("data");
    dev.boxes.clear();
    EXPECT_FALSE(export_archive(root_));
    EXPECT_FALSE(std::filesystem::exists("data"));
    ASSERT_EQ(dev.boxes.size(), 1u);
    expect_export_failure(dev.boxes[0], u8"无法锁定文件save.txt.lock", kNoSuchFile);

    // data is a plain file.
    write_file("data", "not a folder");
    dev.boxes.clear();
    EXPECT_FALSE(export_archive(root_));
    EXPECT_EQ(read_file("data"), "not a folder");
    ASSERT_EQ(dev.boxes.size(), 1u);
#ifdef _WIN32  // the runtime finds no file there
    expect_export_failure(dev.boxes[0], u8"无法锁定文件save.txt.lock", "");
#else
    expect_export_failure(dev.boxes[0], u8"无法查看原文件save.txt", std::strerror(ENOTDIR));
#endif
    std::filesystem::remove("data");

    // And a save that can go through replaces the archive whole.
    std::filesystem::create_directory("data");
    write_file(kSave, old);
    load(fresh_register());
    dev.boxes.clear();
    EXPECT_TRUE(export_archive(root_));
    EXPECT_EQ(read_text_file(kSave), "new college major class 9\n0.000000 0 100000009 0 0 $\n0\n0\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), old);
    EXPECT_TRUE(dev.boxes.empty());
}

#ifndef _WIN32  // fork, resource limits, user ids and file modes are POSIX's
// The load's box, for something at the archive's name that is no regular file.
std::string refused_because(const std::string& reason) {
    return u8"存档无法读取（" + reason + u8"），没有导入任何同学！\n" +
           u8"导出存档前请先移走data文件夹下的save.txt";
}


// Faults that a child process takes on: a disk that fills up, and an archive that the
// user may not write in a folder that they may (a new file renamed over it would replace
// it all the same). Root may write any file, so that save runs as nobody.
TEST_F(Archive, ASaveThatFailsInAChildIsReportedAndLeavesTheArchiveAsItWas) {
    for (int i = 0; i < 200; ++i) add_card(root_, "n" + std::to_string(i), i + 1, 12.5);
    const std::string old = "old b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    struct Fault {
        const char* what;
        mode_t mode;  // of the archive
        std::function<bool()> set_up;
        std::string step, reason;
    };
    const std::vector<Fault> faults = {
        {"a full disk", 0644,
         [] {
             const rlimit small{4096, 4096};  // past 4 KiB a write fails, for root too
             return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &small) == 0;
         },
         u8"无法写入新文件<new>", std::strerror(EFBIG)},
        {"an archive the user may not write", 0444,
         [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); },
         u8"无权写入原文件save.txt", kNoPermission},
    };
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(chmod("data", 0777), 0);
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        write_file(kSave, old);
        ASSERT_EQ(chmod(kSave, f.mode), 0);
        const int status = in_child([this, &f] {
            if (!f.set_up()) return 2;
            if (export_archive(root_)) return 3;
            if (dev.boxes.size() != 1) return 4;
            expect_export_failure(dev.boxes[0], f.step, f.reason);
            return ::testing::Test::HasFailure() ? 5 : 0;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_file(kSave), old);
        // The lock file of the first export stays, for every later one.
        EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.lock"}));
    }
}

// The guard has passed, but the file cannot be opened: the guard asks as the real user
// (root), the open goes as the effective one (nobody).
TEST_F(Archive, AnArchiveThatCannotBeOpenedLoadsNothingAndSaysSo) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can be two users at once";
    write_file(kSave, "a b c d 1\n1.000000 0 100000001 0 0 $\n0\n0\n");
    ASSERT_EQ(chmod(kSave, 0600), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    const int status = in_child([this] {
        if (setegid(65534) != 0 || seteuid(65534) != 0) return 2;
        load(root_);
        if (!nodes_below(root_).empty()) return 3;
        if (dev.boxes.size() != 1 || dev.boxes[0].caption != u8"存档无法读取" ||
            dev.boxes[0].text != unreadable_after(0, kNoPermission))
            return 4;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What is no regular file is not read: the load ends at once with its box and loads
// nothing, and out_all appends nothing to it. A read would wait for a FIFO's writer, or
// take /dev/zero for one token without end.
TEST_F(Archive, OnlyARegularFileIsReadAndAnythingElseEndsAtOnceWithItsBox) {
    for (const Obstacle& o : obstacles()) {
        SCOPED_TRACE(o.what);
        std::filesystem::remove_all("data");
        std::filesystem::create_directory("data");
        std::filesystem::remove("fifo");
        ASSERT_TRUE(o.make(kSave));
        const auto t0 = std::chrono::steady_clock::now();
        const int status = in_child(
            [this, &o] {
                load(root_);
                if (!nodes_below(root_).empty()) return 3;
                if (dev.boxes.size() != 1 || dev.boxes[0].caption != u8"存档无法读取" ||
                    dev.boxes[0].text != refused_because(o.reason))
                    return 4;
                Node* more = fresh_register();
                add_card(more, "t", 3);
                out_all(more->rson);
                return 0;
            },
            2);
        EXPECT_LT(seconds_since(t0), 1.0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(std::filesystem::is_regular_file(kSave));
    }
}

// Passing the guard, an archive that cannot be read says so and why, told apart from
// damage at a card, and nothing is loaded.
TEST_F(Archive, AnArchiveThatIsAFolderCannotBeReadAndSaysSo) {
    std::filesystem::create_directory(kSave);
    load(root_);
    EXPECT_TRUE(nodes_below(root_).empty());
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].caption, u8"存档无法读取");
    EXPECT_EQ(dev.boxes[0].text, refused_because(u8"该处是文件夹，不是普通文件"));
}

// A seek at load that fails leaves the file at no known place: the load is a read
// failure with its box, never a reading from there or a second reading in another form
// (which would take "%25odd" for an escape).
TEST_F(Archive, ASeekThatFailsAtLoadIsAReadFailure) {
    const std::string rest = " c d e 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<failing_calls::Call, int>> fail;  // call, nth
    };
    const std::vector<Case> cases = {
        {"back to the start after the head", "%25odd" + rest + "f g h i 2\n0.000000 0 100000002 0 0 $\n0\n0\n",
         {{failing_calls::Call::fseek, 1}, {failing_calls::Call::rewind, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kSave, c.file);
        Node* r = fresh_register();
        dev.boxes.clear();
        {
            failing_calls::Plan plan;
            for (const auto& [call, nth] : c.fail) plan.fail(call, EIO, nth);
            load(r);
        }
        EXPECT_TRUE(nodes_below(r).empty());
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"存档无法读取");
        EXPECT_EQ(dev.boxes[0].text, unreadable_after(0, std::strerror(EIO)));
    }
}

// Two copies of the program on one data/ folder: each loads the archive, the other
// exports first, then this one. Both registers are found on disk: this one's in
// save.txt, the other's kept under a name of its own, and the box says why.
TEST_F(Archive, TwoProcessesExportingOneArchiveLoseNeitherRegister) {
    write_file(kSave, "first b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n");
    load(root_);
    add_card(root_, "here", 2);
    const int status = in_child([this] {
        Node* other = fresh_register();
        load(other);
        add_card(other, "there", 3);
        return export_archive(other) && dev.boxes.empty() ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string theirs = read_file(kSave);
    EXPECT_NE(theirs.find("there college major class 3\n"), std::string::npos);
    ASSERT_TRUE(export_archive(root_));
    const std::vector<std::string> kept = test::kept_archives();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file("data/" + kept[0]), theirs);
    const std::string ours = read_text_file(kSave);
    EXPECT_NE(ours.find("here college major class 2\n"), std::string::npos);
    EXPECT_EQ(ours.find("there"), std::string::npos);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].text, kept_box(u8"存档在本次导入后被改动过，改动后的存档已另存为", kept[0]));
}

// Two copies exporting at one moment, the first held inside its renames: the second
// waits for its turn, then finds the archive changed and keeps it, so that both
// registers are on disk.
TEST_F(Archive, TwoExportsAtOneMomentTakeTurnsAndLoseNeitherRegister) {
    write_file(kSave, "first b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n");
    load(root_);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t held = fork();
    if (held == 0) {
        close(ready[0]);
        add_card(root_, "there", 3);
        failing_calls::Plan plan;
        plan.before(failing_calls::Call::rename, [&ready](int nth) {
            if (nth != 1) return;
            if (write(ready[1], "r", 1) != 1) _exit(2);
            usleep(700 * 1000);
        });
        _exit(export_archive(root_) && dev.boxes.empty() ? 0 : 1);
    }
    close(ready[1]);
    char at_rename;
    ASSERT_EQ(read(ready[0], &at_rename, 1), 1);
    close(ready[0]);
    add_card(root_, "here", 2);
    EXPECT_TRUE(export_archive(root_));
    int status = -1;
    waitpid(held, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string ours = read_text_file(kSave);
    EXPECT_NE(ours.find("here college major class 2\n"), std::string::npos);
    EXPECT_EQ(ours.find("there"), std::string::npos);
    const std::vector<std::string> kept = test::kept_archives();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(read_file("data/" + kept[0]).find("there college major class 3\n"), std::string::npos);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].text, kept_box(u8"存档在本次导入后被改动过，改动后的存档已另存为", kept[0]));
}

// Once the new archive is in place, a backup's name that cannot be taken leaves the old
// backup as it was: the archive replaced is kept under a name of its own, and the box
// says why.
TEST_F(Archive, ABackupThatCannotBeReplacedLeavesItAndKeepsTheArchiveUnderItsOwnName) {
    const std::string old = "old b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    write_file(kSave, old);
    write_file("data/save.txt.bak", "older\n");
    load(fresh_register());
    add_card(root_, "new", 9);
    {
        failing_calls::Plan plan;
        plan.fail_path(failing_calls::Call::rename, EIO, "save.txt.bak." + std::to_string(getpid()) + ".new");
        EXPECT_TRUE(export_archive(root_));
    }
    EXPECT_NE(read_text_file(kSave).find("new college major class 9\n"), std::string::npos);
    EXPECT_EQ(read_file("data/save.txt.bak"), "older\n");
    const std::vector<std::string> kept = test::kept_archives();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file("data/" + kept[0]), old);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].caption, u8"存档已导出");
    EXPECT_EQ(dev.boxes[0].text, kept_box(u8"原存档无法另存为save.txt.bak（" + std::string(std::strerror(EIO)) +
                                              u8"），已另存为",
                                          kept[0]));
    EXPECT_EQ(data_folder().size(), 4u) << "the archive, both kept and the lock file";
}

// An archive that another writer changes while it is read loads as a mix of two: the
// box says so, and the export keeps the file, as after any load that was not whole.
TEST_F(Archive, AnArchiveChangedWhileItIsReadIsSaidSoAndKept) {
    const std::string card = "a b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    const std::string other = "e f g h 2\n0.000000 0 100000002 0 0 $\n0\n0\n";
    struct Rewrite {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Rewrite> rewrites = {
        {"in place",
         [&] {
             FILE* f = std::fopen(kSave, "r+b");
             std::fputs(other.c_str(), f);
             std::fclose(f);
         }},
        {"by a rename over its name",
         [&] {
             write_file("data/other", other + other);
             std::filesystem::rename("data/other", kSave);
         }},
    };
    for (const Rewrite& w : rewrites) {
        SCOPED_TRACE(w.what);
        std::filesystem::remove_all("data");
        std::filesystem::create_directory("data");
        write_file(kSave, card + card);
        // An hour back, so that the rewrite's time differs however coarse the clock.
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, kSave, times, 0), 0);
        Node* r = fresh_register();
        dev.boxes.clear();
        {
            failing_calls::Plan plan;
            // The second read is the cards' first: the first looks for the mark.
            plan.before(failing_calls::Call::read, [&w](int nth) {
                if (nth == 2) w.make();
            });
            load(r);
        }
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"存档损坏");
        EXPECT_EQ(dev.boxes[0].text, u8"存档在读取时被改动，导入的" + std::to_string(nodes_below(r).size()) +
                                         u8"位同学可能新旧混杂！\n" + kKeptOnExport);
        const std::string there = read_file(kSave);
        dev.boxes.clear();
        ASSERT_TRUE(export_archive(r));
        const std::vector<std::string> kept = test::kept_archives();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read_file("data/" + kept[0]), there);
        EXPECT_FALSE(std::filesystem::exists("data/save.txt.bak"));
    }
}

// A text or token longer than any the archive holds is damage: the cards before it
// load, and the box says that the data is too long.
TEST_F(Archive, ATextOrTokenLongerThanAnyTheArchiveHoldsStopsTheLoad) {
    const std::string card = "a b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    Node* escaped = fresh_register();
    add_card(escaped, std::string(4096, 'n') + " x", 2);  // a blank: written escaped, over pieces
    struct Long {
        const char* what;
        std::string file;
    };
    std::vector<Long> cases = {
        {"a name of 4097 bytes", card + std::string(4097, 'n') + " b c d 2\n0.000000 0 100000002 0 0 $\n0\n0\n"},
        {"a site of 4097 bytes",
         card + "e f g h 2\n0.000000 0 100000002 0 0 $\n1\n1.000000 " + std::string(4097, 's') +
             " 20200101\n0\n"},
        {"an amount past the longest", card + "e f g h 2\n" + std::string(401, '1') + " 0 100000002 0 0 $\n0\n0\n"},
        {"a count past the longest", card + "e f g h 2\n0.000000 0 100000002 0 0 $\n" + std::string(25, '0') + "\n0\n"},
        {"a password of 4097 bytes", card + "e f g h 2\n0.000000 0 100000002 0 0 " + std::string(4097, 'p') + "\n0\n0\n"},
    };
    for (const Long& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kSave, c.file);
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        EXPECT_EQ(nodes_below(r).size(), 1u);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].text, u8"存档在第2位同学处中断（数据过长），只导入了前1位同学！\n" + kKeptOnExport);
    }
    {
        SCOPED_TRACE("an escaped text of 4098 bytes");
        ASSERT_TRUE(export_archive(escaped));
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        EXPECT_TRUE(nodes_below(r).empty());
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].text, u8"存档在第1位同学处中断（数据过长），没有导入任何同学！\n" + kKeptOnExport);
    }
}

#ifndef CARD_SANITIZED_BUILD  // the address sanitizer needs more memory than the limit leaves
// An archive of 1 GB of NUL bytes, one token with no end: the load ends within a few
// seconds with its box, under a memory limit far below the file's size.
TEST_F(Archive, AnEndlessTokenEndsTheLoadAtOnceUnderAMemoryLimit) {
    expect_endless_file_read_at_once(kSave, [this] {
        Node* r = fresh_register();
        load(r);
        if (!nodes_below(r).empty()) return 3;
        if (dev.boxes.size() != 1) return 4;
        return dev.boxes[0].text == u8"存档在第1位同学处中断（数据过长），没有导入任何同学！\n" + kKeptOnExport ? 0 : 5;
    });
}
#endif

// The export's second writing, with its texts escaped, starts from the beginning of the
// file, or the export fails: never an archive behind a run of NUL bytes.
TEST_F(Archive, ARewriteWhoseSeekFailsFailsTheExport) {
    add_card(root_, "a b", 2);  // a blank: the marked form
    const std::string old = "old b c d 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    write_file(kSave, old);
    {
        failing_calls::Plan plan;
        plan.fail(failing_calls::Call::fseek, EIO);
        EXPECT_FALSE(export_archive(root_));
    }
    EXPECT_EQ(read_file(kSave), old);
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.lock"}));
    ASSERT_EQ(dev.boxes.size(), 1u);
    expect_export_failure(dev.boxes[0], u8"无法写入新文件<new>", std::strerror(EIO));
    EXPECT_TRUE(export_archive(root_));
    EXPECT_EQ(read_text_file(kSave).compare(0, kMark.size(), kMark), 0);
}
#endif

TEST_F(Archive, OutAllAppendsInTheFormTheArchiveHas) {
    const std::string plain = "p q r s 1\n0.000000 0 100000001 0 0 $\n0\n0\n";
    Node* spaced = fresh_register();
    add_card(spaced, "a b", 2);
    Node* bare = fresh_register();
    add_card(bare, "t", 3);

    write_text_file(kSave, plain);
    out_all(spaced->rson);  // a plain archive cannot take a text with a blank
    EXPECT_EQ(read_text_file(kSave), plain);
    out_all(bare->rson);
    EXPECT_EQ(read_text_file(kSave), plain + "t college major class 3\n0.000000 0 100000003 0 0 $\n0\n0\n");

    std::filesystem::remove(kSave);
    out_all(spaced->rson);
    out_all(bare->rson);
    EXPECT_EQ(read_text_file(kSave), kMark + "%a%20b college major class 2\n0.000000 0 100000002 0 0 $\n0\n0\n" +
                                    "t college major class 3\n0.000000 0 100000003 0 0 $\n0\n0\n");
    load(root_);
    EXPECT_EQ(find(*root_, 2)->card.get_student().get_name(), "a b");
    EXPECT_NE(find(*root_, 3), nullptr);
}

TEST_F(Archive, PasswordsComeBackAsHashesThatMatchAtLogin) {
    write_file(kSave,
               "a b c d 11\n0.000000 0 100000011 0 1 plainpw\n0\n0\n"
               "e f g h 12\n0.000000 0 100000012 0 1 " + secret_hash() + "\n0\n0\n"
               "i j k l 13\n0.000000 0 100000013 0 1 $\n0\n0\n");
    load(root_);
    const std::string plain = find(*root_, 11)->card.get_password();
    EXPECT_TRUE(password_hash::is_hash(plain));
    EXPECT_EQ(plain.find("plainpw"), std::string::npos);
    EXPECT_EQ(find(*root_, 12)->card.get_password(), secret_hash());
    EXPECT_EQ(find(*root_, 13)->card.get_password(), "");

    Student who;
    EXPECT_TRUE(verify_login(root_, "00000011", "plainpw", who));
    EXPECT_EQ(who.get_id(), 11);
    EXPECT_TRUE(verify_login(root_, "00000012", "secret", who));
    EXPECT_EQ(who.get_name(), "e");
    EXPECT_TRUE(verify_login(root_, "00000013", "", who));

    // Saved again, the hashes are written as they are, the plain one never.
    export_archive(root_);
    const std::string file = read_text_file(kSave);
    EXPECT_EQ(file.find("plainpw"), std::string::npos);
    EXPECT_NE(file.find(" 1 " + plain + "\n"), std::string::npos);
    EXPECT_NE(file.find(" 1 " + secret_hash() + "\n"), std::string::npos);
}

// A token that begins as a hash does but is no well-formed one is a damaged hash: the
// load stops at its card with the box, as at a bad number. Taken for a plain password,
// it would lock the student out. Only a token that does not begin so is a password.
TEST_F(Archive, ADamagedPasswordTokenStopsTheLoadAtItsCard) {
    const std::string good = secret_hash();
    const std::string prefix = "pbkdf2-sha256$";
    ASSERT_EQ(good.compare(0, prefix.size(), prefix), 0);
    const size_t salt = good.find('$', prefix.size()) + 1, hash = good.rfind('$') + 1;
    auto with = [&good](size_t at, const std::string& bytes, size_t replaced = 1) {
        return std::string(good).replace(at, replaced, bytes);
    };
    // The hash's last character carries two unused bits, which must be zero.
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char last = good.back();
    const char loose_bits = alphabet[alphabet.find(last) | 1];
    struct Token {
        const char* what;
        std::string token;
        bool damaged;
    };
    const std::vector<Token> tokens = {
        {"a salt byte out of the alphabet", with(salt + 3, "!"), true},
        {"a hash byte out of the alphabet", with(hash + 10, "-"), true},
        {"a GBK pair in the hash", with(hash + 4, "\xD5\xC5", 2), true},
        {"the hash one byte short", good.substr(0, good.size() - 1), true},
        {"the hash one byte long", good + "A", true},
        {"unused bits set", good.substr(0, good.size() - 1) + loose_bits, true},
        {"a letter in the count", with(prefix.size() + 2, "x"), true},
        {"a count with a leading zero", with(prefix.size(), "0" + good.substr(prefix.size(), 1)), true},
        {"a count beyond the form", prefix + "100000001" + good.substr(salt - 1), true},
        {"a separator lost", with(hash - 1, "A"), true},
        {"cut after the count", good.substr(0, salt), true},
        {"the prefix alone", prefix, true},
        {"the prefix without its separator", "pbkdf2-sha256", false},
        {"the prefix and another byte in place of its separator", "pbkdf2-sha256x", false},
        {"a damaged prefix", with(0, "P"), false},
    };
    const std::string first = "a b c d 1\n0.000000 0 100000001 0 1 $\n0\n0\n";
    const std::string last_card = "i j k l 3\n0.000000 0 100000003 0 1 $\n0\n0\n";
    for (const Token& t : tokens) {
        SCOPED_TRACE(t.what);
        write_file(kSave, first + "e f g h 2\n0.000000 0 100000002 0 1 " + t.token +
                              "\n1\n1.000000 s 20200101\n0\n" + last_card);
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        if (t.damaged) {
            EXPECT_EQ(nodes_below(r).size(), 1u);
            ASSERT_EQ(dev.boxes.size(), 1u);
            EXPECT_EQ(dev.boxes[0].caption, u8"存档损坏");
            EXPECT_EQ(dev.boxes[0].text, stopped_at(1));
            continue;
        }
        // A plain password: stored as its hash, and typing it matches.
        EXPECT_TRUE(dev.boxes.empty());
        ASSERT_EQ(nodes_below(r).size(), 3u);
        EXPECT_TRUE(password_hash::is_hash(find(*r, 2)->card.get_password()));
        Student who;
        EXPECT_TRUE(verify_login(r, "00000002", t.token, who));
    }
}

// Plain-text passwords are hashed side by side once the file is read: more of them than
// threads, among hashed and empty ones, two alike, and a spoiled card at the end.
TEST_F(Archive, ManyPlainPasswordsAllComeBackAsHashesInFileOrder) {
    const std::vector<std::string> tokens = {"pw1", secret_hash(), "pw2", "$",   "pw3", "pw4",
                                             "pw5", "pw6",         "pw7", "same", "same"};
    auto file_with = [&tokens](bool keep_plain) {
        std::string file;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string id = std::to_string(20 + i);
            const bool plain = tokens[i] != "$" && tokens[i] != secret_hash();
            file += "n" + id + " c m k " + id + "\n0.000000 0 1000000" + id + " 0 1 " +
                    (plain && !keep_plain ? "$" : tokens[i]) + "\n1\n1.000000 s 20200101\n0\n";
        }
        return file + "spoiled c m k 99\n0.000000 0 100000099 0 1 lost\n1\n";
    };
    write_file(kSave, file_with(false));
    platform::srand(1);
    load(root_);
    std::vector<int> order_without;
    for (Node* n : nodes_below(root_)) order_without.push_back(n->card.get_id());

    Node* with = fresh_register();
    write_file(kSave, file_with(true));
    platform::srand(1);
    load(with);
    std::vector<int> order_with;
    for (Node* n : nodes_below(with)) order_with.push_back(n->card.get_id());
    EXPECT_EQ(order_with, order_without) << "the same cards in the same tree";
    ASSERT_EQ(order_with.size(), tokens.size());
    EXPECT_EQ(find(*with, 99), nullptr);

    Student who;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const int id = int(20 + i);
        const std::string stored = find(*with, id)->card.get_password();
        if (tokens[i] == "$") {
            EXPECT_EQ(stored, "");
            continue;
        }
        EXPECT_TRUE(password_hash::is_hash(stored)) << id << ": " << stored;
        if (tokens[i] == secret_hash()) {
            EXPECT_EQ(stored, secret_hash());
            continue;
        }
        EXPECT_TRUE(verify_login(with, std::to_string(id + 100000000).substr(1), tokens[i], who))
            << id;
        EXPECT_EQ(who.get_id(), id);
    }
    EXPECT_NE(find(*with, 29)->card.get_password(), find(*with, 30)->card.get_password())
        << "a fresh salt for each";
}

TEST_F(Archive, NegativeStudentNumbersLoadLeftOfTheSentinelAndAreNotSaved) {
    write_file(kSave,
               "neg b c d -5\n0.000000 0 99999995 0 0 $\n0\n0\n"
               "pos b c d 5\n0.000000 0 100000005 0 0 $\n0\n0\n"
               "dup b c d 5\n0.000000 0 100000005 0 0 $\n0\n0\n");
    load(root_);
    ASSERT_NE(root_->lson, nullptr);
    EXPECT_EQ(root_->lson->card.get_id(), -5);
    EXPECT_EQ(root_->lson->lson, nullptr);
    EXPECT_EQ(root_->lson->rson, nullptr);
    export_archive(root_);
    const std::string file = read_text_file(kSave);
    EXPECT_EQ(file.find("neg"), std::string::npos);
    EXPECT_NE(file.find("pos b c d 5\n"), std::string::npos);
    EXPECT_NE(file.find("dup b c d 5\n"), std::string::npos);
}

TEST_F(Archive, MissingArchiveLoadsNothing) {
    load(root_);
    EXPECT_EQ(root_->lson, nullptr);
    EXPECT_EQ(root_->rson, nullptr);
    EXPECT_TRUE(dev.boxes.empty());  // the guard has said so
}

// ---------------------------------------------------------------------------
// The load's rarer ends: an open that fails for an uncommon cause, and a file that ends
// inside a token longer than the reader's buffer.

// A cut-off token that runs past the reader's 64 KiB buffer: the cards before it load
// and the box says where the archive stopped. The reader's second fill is short, so a
// scan that ran past the bytes it filled would read stale ones: the sanitizer stage
// sees that.
TEST_F(Archive, AnArchiveCutInsideATokenLongerThanTheBufferLoadsTheCardsBeforeIt) {
    const std::string card = "a b c d 1\n1.000000 0 100000001 0 0 $\n0\n0\n";
    for (size_t token : {size_t(200), size_t(4000)}) {
        SCOPED_TRACE(token);
        write_file(kSave, card + std::string(65536 - card.size() - 100, ' ') + std::string(token, 'x'));
        Node* r = fresh_register();
        dev.boxes.clear();
        load(r);
        EXPECT_EQ(nodes_below(r).size(), 1u);
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"存档损坏");
        EXPECT_EQ(dev.boxes[0].text, stopped_at(1));
    }
}

#ifndef _WIN32  // the system calls are made to fail through the linker's wrapping
// The guard has passed but the open fails, for a cause other than a permission: the box
// gives that cause, in the system's words.
TEST_F(Archive, AnArchiveWhoseOpenFailsSaysWhy) {
    write_file(kSave, "a b c d 1\n1.000000 0 100000001 0 0 $\n0\n0\n");
    for (int error : {EMFILE, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        Node* r = fresh_register();
        dev.boxes.clear();
        {
            failing_calls::Plan plan;
            plan.fail(failing_calls::Call::open, error, 0);
            load(r);
            const auto& seen = plan.seen();
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const failing_calls::Seen& s) {
                return s.call == failing_calls::Call::open && s.failed && s.path == kSave;
            }));
        }
        EXPECT_TRUE(nodes_below(r).empty());
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, u8"存档无法读取");
        EXPECT_EQ(dev.boxes[0].text, unreadable_after(0, std::strerror(error)));
    }
}

// Loaded whole, an archive with passwords in clear is kept by the export as that
// archive with each such password replaced by the token it now has, every other byte as
// it was, written whole and synced, hard links or not: no file in data/ holds a
// password in clear any more. An archive without any is kept as the old file itself.
TEST_F(Archive, TheCopyKeptOfAConvertedArchiveHoldsNoPasswordInClear) {
    struct Shape {
        const char* what;
        std::string head, eol;
    };
    const std::vector<Shape> shapes = {{"plain", "", "\n"}, {"CR LF", "", "\r\n"}, {"marked", kMark, "\n"}};
    const auto card = [](int id, const std::string& password, const std::string& eol) {
        const std::string n = std::to_string(id);
        return "n" + n + " c m k " + n + eol + "0.000000 0 10000000" + n + " 0 1 " + password + eol + "1" + eol +
               "1.000000 Pass-site 20200101" + eol + "0" + eol;
    };
    for (const Shape& sh : shapes) {
        for (const bool links_fail : {false, true}) {
            SCOPED_TRACE(std::string(sh.what) + (links_fail ? ", no hard links" : ""));
            std::filesystem::remove_all("data");
            std::filesystem::create_directory("data");
            const std::string old = sh.head + card(1, "Pass-One", sh.eol) + card(2, secret_hash(), sh.eol) +
                                    card(3, "Pass-Three-longer", sh.eol);
            write_file(kSave, old);
            ASSERT_EQ(chmod(kSave, 0640), 0);
            Node* r = fresh_register();
            load(r);
            ASSERT_EQ(nodes_below(r).size(), 3u);
            std::string expected = old;
            for (const auto& [id, plain] : {std::pair<int, std::string>{1, "Pass-One"}, {3, "Pass-Three-longer"}}) {
                const size_t at = expected.find(" " + plain + sh.eol);
                ASSERT_NE(at, std::string::npos);
                expected.replace(at + 1, plain.size(), find(*r, id)->card.get_password());
            }
            std::vector<failing_calls::Seen> seen;
            {
                failing_calls::Plan plan;
                if (links_fail) plan.fail(failing_calls::Call::link, EPERM, 0);
                ASSERT_TRUE(export_archive(r));
                seen = plan.seen();
            }
            EXPECT_TRUE(dev.boxes.empty());
            EXPECT_EQ(read_file("data/save.txt.bak"), expected);
            struct stat bak;
            ASSERT_EQ(stat("data/save.txt.bak", &bak), 0);
            EXPECT_EQ(bak.st_mode & 07777, 0640u);
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&bak](const failing_calls::Seen& s) {
                return s.call == failing_calls::Call::fsync && !s.folder && s.ino == bak.st_ino;
            })) << "the copy kept is synced";
            for (const std::string& name : data_folder())
                EXPECT_EQ(read_file("data/" + name).find("Pass-One"), std::string::npos) << name;
            for (const std::string& name : data_folder())
                EXPECT_EQ(read_file("data/" + name).find("Pass-Three"), std::string::npos) << name;
        }
    }
    // No password in clear: the copy kept is the archive's own file.
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");
    write_file(kSave, card(2, secret_hash(), "\n"));
    struct stat before, bak;
    ASSERT_EQ(stat(kSave, &before), 0);
    Node* r = fresh_register();
    load(r);
    ASSERT_TRUE(export_archive(r));
    ASSERT_EQ(stat("data/save.txt.bak", &bak), 0);
    EXPECT_EQ(bak.st_ino, before.st_ino);
}

// Loaded in part, an archive with passwords in clear cannot be rewritten whole: the copy
// kept under its own name is made its owner's alone, and the box says that it still
// holds them. The new archive keeps the old one's mode.
TEST_F(Archive, TheCopyKeptOfAnArchiveLoadedInPartWithPasswordsInClearIsItsOwnersAlone) {
    const std::string old = "a c m k 1\n0.000000 0 100000001 0 1 Pass-One\n0\n0\nspoiled c m k 2\n";
    write_file(kSave, old);
    ASSERT_EQ(chmod(kSave, 0644), 0);
    load(root_);
    ASSERT_EQ(nodes_below(root_).size(), 1u);
    dev.boxes.clear();
    ASSERT_TRUE(export_archive(root_));
    const std::vector<std::string> kept = test::kept_archives();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file("data/" + kept[0]), old);
    struct stat copy, now;
    ASSERT_EQ(stat(("data/" + kept[0]).c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(kSave, &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0644u);
    EXPECT_EQ(read_file(kSave).find("Pass-One"), std::string::npos);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].text, kept_box(u8"本次没有完整导入原存档，原存档已另存为", kept[0]) +
                                     u8"\n它仍含有明文密码，已设为仅本用户可读写");
}
#endif

}  // namespace
