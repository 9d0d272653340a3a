// The console stand-in's screen buffer, as the program's output lands in it.
#include <gtest/gtest.h>

#include <iostream>

#include "platform/gbk.h"
#include "platform/posix/console.h"
#include "platform/posix/cp936.h"
#include "platform/posix/gbk_text.h"
#include "support/scene_test.h"
#include "support/console_test.h"

namespace {

// Writes go through std::cout into the console's screen buffer and are read back as test::screen
// snapshots; the helpers move the cursor and size the console to 94 by 25.
class Buffer : public test::ConsoleTest {
protected:
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Fails the test at once if the console refuses the position.
    void at(int x, int y) {
        ASSERT_TRUE(SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}));
    }
    // The window shrinks to one cell first because a buffer can't shrink below its window; then
    // the buffer is set and the window grown to cover all of it.
    void make_94_by_25() {
        SMALL_RECT tiny{0, 0, 0, 0}, full{0, 0, 93, 24};
        ASSERT_TRUE(SetConsoleWindowInfo(out, TRUE, &tiny));
        ASSERT_TRUE(SetConsoleScreenBufferSize(out, COORD{94, 25}));
        ASSERT_TRUE(SetConsoleWindowInfo(out, TRUE, &full));
    }
    COORD cursor() { return test::screen().cursor; }
};

TEST_F(Buffer, DoubleByteCharactersTakeTwoCellsBoxGlyphsOne) {
    at(10, 2);
    std::cout << "┏━┓" << "学生" << "ab";
    auto s = test::screen();
    // Box glyphs take one column each (10..12) and each double-byte character two: 学 at 13..14, 生
    // at 15..16, a and b at 17 and 18, leaving the cursor at 19.
    EXPECT_EQ(s.text(10, 2, 9), u8"┏━┓学生ab");
    EXPECT_EQ(s.text(13, 2, 2), u8"学");
    EXPECT_EQ(s.text(15, 2, 2), u8"生");
    EXPECT_EQ(s.text(17, 2, 1), "a");
    EXPECT_EQ(cursor().X, 19);
    EXPECT_EQ(s.find(u8"生ab"), std::make_pair(15, 2));
}

// The edges of GBK: the same bytes through the console and through the conversion
// that titles and message boxes take (on Windows also the real console's own). Each
// text ends in "|" to show where it ends. A byte that is no part of a character shows as
// one "?", and the bytes after it are read afresh.
TEST_F(Buffer, GbkEdgesOnTheScreenAndInConvertedText) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* row0;  // UTF-8, trailing blanks cut
        const char* row1;
        int cursor_x, cursor_y;
    };
    // Cursor columns follow the cells used: a character takes two, a box glyph one, each "?" one,
    // plus one for the bar; the new-line case ends on row 1 at column 1.
    const Case cases[] = {
        {"first lead byte", "\x81\x40|", u8"丂|", "", 3, 0},
        {"last lead byte", "\xFE\x40|", u8"\uFA0C|", "", 3, 0},
        {"trail 0x7E", "\x81\x7E|", u8"亊|", "", 3, 0},
        {"trail 0x80", "\x81\x80|", u8"亐|", "", 3, 0},
        {"trail 0xFE", "\x81\xFE|", u8"侢|", "", 3, 0},
        {"0x7F is no trail", "\x81\x7F|", "?\x7F|", "", 3, 0},
        {"lone lead before a blank", "\xB0 |", "? |", "", 3, 0},
        {"lone lead before a digit", "\xB0" "1|", "?1|", "", 3, 0},
        {"lone lead before a new line", "\xB0\n|", "?", "|", 1, 1},
        {"first box glyph", "\xA9\xA4|", u8"─|", "", 2, 0},
        {"last box glyph", "\xA9\xEF|", u8"╋|", "", 2, 0},
        {"stray 0x80", "\x80|", "?|", "", 2, 0},
        {"stray 0xFF", "\xFF|", "?|", "", 2, 0},
        {"two 0xFF", "\xFF\xFF|", "??|", "", 3, 0},
        {"0x80 before a character", "\x80\xB0\xA1|", u8"?啊|", "", 4, 0},
        {"0xFF before a character", "\xFF\xB0\xA1|", u8"?啊|", "", 4, 0},
        {"user-defined AAA1", "\xAA\xA1 |", "?? |", "", 4, 0},
        {"user-defined F8A1", "\xF8\xA1 |", "?? |", "", 4, 0},
        {"user-defined A140", "\xA1\x40|", "?@|", "", 3, 0},
        {"private-use A2AB", "\xA2\xAB |", "?? |", "", 4, 0},
        {"private-use FE50", "\xFE\x50|", "?P|", "", 3, 0},
        {"unmapped pair before a character", "\xA2\xAB\xB0\xA1|", u8"??啊|", "", 5, 0},
        {"lead making no pair, before a character", "\xFE\xB0\xA1|", u8"?啊|", "", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh console, so its bytes land at (0, 0) and no lead byte from
        // an earlier case is pending.
        platform::reset_console();
        std::cout << c.bytes;
        const test::Snapshot s = test::screen();
        EXPECT_EQ(test::trimmed_row(s, 0), c.row0);
        EXPECT_EQ(test::trimmed_row(s, 1), c.row1);
        EXPECT_EQ(s.cursor.X, c.cursor_x);
        EXPECT_EQ(s.cursor.Y, c.cursor_y);
        // The conversion keeps the new line that the screen turns into a second row, so the rows
        // are joined with one before comparing.
        const std::string joined = *c.row1 ? std::string(c.row0) + "\n" + c.row1 : c.row0;
        EXPECT_EQ(platform::gbk_to_utf8(c.bytes), joined);
#ifdef _WIN32
        std::string converted;
        // On Windows the wide conversion is checked too, one character at a time into UTF-8.
        for (wchar_t w : platform::gbk_to_wide(c.bytes)) converted += platform::wide_to_utf8(w);
        EXPECT_EQ(converted, joined);
#endif
    }
}

// Our table of GBK characters is this system's converter's, but for the pairs that it
// maps into the private-use area, which most fonts draw blank.
TEST(GbkTable, EveryPairIsACharacterExactlyWhereTheConverterMapsItOutsideThePrivateUseArea) {
    int wrong = 0;
    // Every pair in the double-byte ranges is compared, 126 leads by 191 trails.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const wchar_t c = platform::cp936_pair(static_cast<unsigned char>(lead),
                                                   static_cast<unsigned char>(trail));
            // A pair counts as mapped unless its trail is 0x7F, the converter gives "?", or it
            // lands in the private-use block U+E000..U+F8FF.
            const bool mapped = trail != 0x7F && c != L'?' && !(c >= 0xE000 && c <= 0xF8FF);
            const bool ours = platform::gbk_character(static_cast<unsigned char>(lead),
                                                      static_cast<unsigned char>(trail));
            // Every mismatch is counted, but only the first ten are reported.
            if (ours != mapped && ++wrong <= 10)
                ADD_FAILURE() << std::hex << "pair " << lead << trail << ": ours " << ours
                              << ", converter U+" << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Buffer, BackspaceStopsAtColumnZeroAndTabsStopEveryEightColumns) {
    struct Case {
        int from;
        const char* bytes;
        int bar;  // where the "|" lands
    };
    // Backspace at column 0 stays put; a tab moves to the next multiple of 8, even from a stop
    // itself (8 goes to 16), and "ab" then two tabs reach 16.
    for (const Case& c : {Case{0, "\b|", 0}, Case{5, "\b|", 4}, Case{0, "\t|", 8},
                          Case{3, "\t|", 8}, Case{7, "\t|", 8}, Case{8, "\t|", 16},
                          Case{0, "ab\t\t|", 16}}) {
        SCOPED_TRACE(std::to_string(c.from) + " " + (c.bytes[0] == '\b' ? "backspace" : "tab"));
        platform::reset_console();
        at(c.from, 2);
        std::cout << c.bytes;
        const test::Snapshot s = test::screen();
        // The bar's column is its index in row 2 counted from column 0, and the cursor ends one
        // past it.
        EXPECT_EQ(test::rest_of_row(s, 0, 2).find('|'), static_cast<size_t>(c.bar));
        EXPECT_EQ(s.cursor.X, c.bar + 1);
        EXPECT_EQ(s.cursor.Y, 2);
    }
}

TEST_F(Buffer, AShrinkingBufferKeepsTheCursorInside) {
    struct Case {
        COORD before, after;
    };
    // Each coordinate past the new 94 by 25 is cut on its own to the last column 93 or the last
    // row 24; a cursor already inside stays where it was.
    for (const Case& c : {Case{{119, 29}, {93, 24}}, Case{{94, 25}, {93, 24}},
                          Case{{93, 24}, {93, 24}}, Case{{94, 3}, {93, 3}}, Case{{3, 25}, {3, 24}},
                          Case{{10, 5}, {10, 5}}}) {
        SCOPED_TRACE(std::to_string(c.before.X) + "," + std::to_string(c.before.Y));
        platform::reset_console();
        at(c.before.X, c.before.Y);
        make_94_by_25();
        EXPECT_EQ(cursor().X, c.after.X);
        EXPECT_EQ(cursor().Y, c.after.Y);
    }
}

TEST_F(Buffer, TextTakesTheAttributeInForce) {
    SetConsoleTextAttribute(out, 252);
    at(0, 0);
    std::cout << "红";
    SetConsoleTextAttribute(out, 249);
    std::cout << "b";
    auto s = test::screen();
    EXPECT_EQ(s.attr(0, 0), 252);
    EXPECT_EQ(s.attr(1, 0), 252);
    EXPECT_EQ(s.attr(2, 0), 249);
    // Both cells of 红 take 252, b takes 249, and a cell never written keeps attribute 7.
    EXPECT_EQ(s.attr(3, 0), 7);
}

TEST_F(Buffer, ALeadByteWaitsForItsTrailByte) {
    at(0, 0);
    const char* word = "校";
    // A lone lead byte is held until its trail arrives, so the cursor doesn't move; the pair then
    // draws as one character over two cells.
    std::cout << word[0];
    EXPECT_EQ(cursor().X, 0);
    std::cout << word[1];
    EXPECT_EQ(test::screen().text(0, 0, 2), u8"校");
    EXPECT_EQ(cursor().X, 2);
}

TEST_F(Buffer, WritingPastTheLastColumnWraps) {
    make_94_by_25();
    at(92, 3);
    // From (92, 3), x and y fill the last two columns and z wraps to column 0 of row 4.
    std::cout << "xyz";
    auto s = test::screen();
    EXPECT_EQ(s.text(92, 3, 2), "xy");
    EXPECT_EQ(s.text(0, 4, 1), "z");
    // A double-width character that does not fit in the last column moves on whole.
    at(93, 6);
    // Column 93 is one cell, too few for a two-cell character, so it is drawn at (0, 7) and column
    // 93 stays blank.
    std::cout << "学";
    s = test::screen();
    EXPECT_EQ(s.text(93, 6, 1), " ");
    EXPECT_EQ(s.text(0, 7, 2), u8"学");
}

TEST_F(Buffer, NewLineGoesToColumnZeroAndScrollsOnTheLastRow) {
    make_94_by_25();
    at(0, 0);
    std::cout << "top";
    at(5, 10);
    // The new line returns to column 0 of the next row, so b lands at (0, 11).
    std::cout << "a\nb";
    EXPECT_EQ(test::screen().text(0, 11, 1), "b");
    SetConsoleTextAttribute(out, 249);
    at(7, 24);
    // The new line on row 24 scrolls every row up by one: last moves to row 23, b from 11 to 10,
    // top leaves row 0, and the new bottom row takes the attribute in force, 249.
    std::cout << "last\nnext";
    auto s = test::screen();
    EXPECT_EQ(s.text(7, 23, 4), "last");
    EXPECT_EQ(s.text(0, 24, 4), "next");
    EXPECT_EQ(s.text(0, 0, 3), "   ");  // "top" scrolled away
    EXPECT_EQ(s.text(0, 10, 1), "b");
    EXPECT_EQ(s.attr(50, 24), 249);
    EXPECT_EQ(cursor().Y, 24);
}

// Scrolls past a whole screen's height and more; every later call sees the rows in order.
TEST_F(Buffer, ManyScrollsKeepTheRowsInOrderForFillsAndResizing) {
    make_94_by_25();
    at(0, 24);
    for (int k = 1; k <= 60; ++k) std::cout << "line " << k << '\n';
    auto s = test::screen();
    for (int y = 0; y < 24; ++y) EXPECT_EQ(s.text(0, y, 8), "line " + std::to_string(37 + y) + " ") << y;
    EXPECT_EQ(s.row(24), std::string(94, ' '));
    DWORD n = 0;
    ASSERT_TRUE(FillConsoleOutputCharacterA(out, '#', 96, COORD{92, 10}, &n));
    s = test::screen();
    EXPECT_EQ(s.text(90, 10, 4), "  ##");
    EXPECT_EQ(s.row(11), std::string(94, '#'));
    EXPECT_EQ(s.text(0, 12, 9), "line 49  ");
    SMALL_RECT small{0, 0, 79, 19};
    ASSERT_TRUE(SetConsoleWindowInfo(out, TRUE, &small));
    ASSERT_TRUE(SetConsoleScreenBufferSize(out, COORD{80, 20}));
    s = test::screen();
    EXPECT_EQ(s.text(0, 0, 8), "line 37 ");
    EXPECT_EQ(s.text(0, 19, 8), "line 56 ");
    at(0, 19);
    std::cout << "x\ny";
    s = test::screen();
    EXPECT_EQ(s.text(0, 0, 8), "line 38 ");
    EXPECT_EQ(s.text(0, 19, 2), "y ");
}

TEST_F(Buffer, PositionsOutsideTheBufferAreRefused) {
    make_94_by_25();
    at(3, 4);
    // Column 94 and row 25 lie just past the buffer and the negatives before it; each is refused
    // and the cursor stays at (3, 4), while (93, 24), the last cell, is accepted.
    for (COORD p : {COORD{94, 0}, COORD{0, 25}, COORD{-1, 3}, COORD{5, -1}}) {
        EXPECT_FALSE(SetConsoleCursorPosition(out, p)) << p.X << "," << p.Y;
        EXPECT_EQ(cursor().X, 3);
        EXPECT_EQ(cursor().Y, 4);
    }
    EXPECT_TRUE(SetConsoleCursorPosition(out, COORD{93, 24}));
}

TEST_F(Buffer, FillsRunInReadingOrderAndStopAtTheEnd) {
    make_94_by_25();
    at(0, 0);
    std::cout << "abcdef";
    DWORD n = 0;
    // 100 cells from (90, 0): 4 on row 0, 94 on row 1 and 2 on row 2, all written, so n is 100 and
    // columns 88 and 89 stay blank.
    ASSERT_TRUE(FillConsoleOutputCharacterA(out, '#', 100, COORD{90, 0}, &n));
    EXPECT_EQ(n, 100u);
    auto s = test::screen();
    EXPECT_EQ(s.text(88, 0, 6), "  ####");
    EXPECT_EQ(s.row(1), std::string(94, '#'));
    EXPECT_EQ(s.text(0, 2, 3), "## ");
    // From (90, 24) only 4 cells remain before the buffer's end, so the fill stops there and
    // reports 4; cell (89, 24) keeps attribute 7.
    ASSERT_TRUE(FillConsoleOutputAttribute(out, 0xF9, 5000, COORD{90, 24}, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(test::screen().attr(93, 24), 0xF9);
    EXPECT_EQ(test::screen().attr(89, 24), 7);
    // A fill that starts past the last column fails.
    EXPECT_FALSE(FillConsoleOutputCharacterA(out, ' ', 1, COORD{94, 0}, &n));
    EXPECT_EQ(cursor().X, 6);  // fills never move the cursor
}

TEST_F(Buffer, OverwritingHalfADoubleWidthCharacterBlanksTheOtherHalf) {
    at(0, 0);
    // 学 takes 0..1 and 生 2..3; x over 学's second half blanks its first half, and y over 生's first
    // half blanks its second.
    std::cout << "学生";
    at(1, 0);
    std::cout << "x";
    EXPECT_EQ(test::screen().text(0, 0, 4), u8" x生");
    at(2, 0);
    std::cout << "y";
    EXPECT_EQ(test::screen().text(0, 0, 4), u8" xy ");
}

TEST_F(Buffer, TheBufferCannotShrinkBelowItsWindow) {
    // The window starts at 120 by 30, so a smaller buffer is refused, and a window reaching column
    // 120 lies outside the buffer.
    EXPECT_FALSE(SetConsoleScreenBufferSize(out, COORD{94, 25}));  // window is 120 by 30
    SMALL_RECT beyond{0, 0, 120, 29};
    EXPECT_FALSE(SetConsoleWindowInfo(out, TRUE, &beyond));
    make_94_by_25();
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    EXPECT_EQ(info.dwSize.X, 94);
    EXPECT_EQ(info.dwSize.Y, 25);
    EXPECT_EQ(info.srWindow.Right, 93);
    EXPECT_EQ(info.srWindow.Bottom, 24);
}

TEST_F(Buffer, ConsoleCallsOnTheWrongHandleFail) {
    // The input handle is no screen buffer, so screen calls on it fail, while its mode has mouse
    // input, extended flags and quick edit all set.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    EXPECT_NE(in, out);
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_FALSE(GetConsoleScreenBufferInfo(in, &info));
    EXPECT_FALSE(SetConsoleCursorPosition(in, COORD{0, 0}));
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(in, &mode));
    EXPECT_EQ(mode & (ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE),
              static_cast<DWORD>(ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE));
}

}  // namespace
