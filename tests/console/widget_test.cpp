// Buttons and text boxes: geometry, drawing and click tests.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "console/button.h"
#include "console/textbox.h"
#include "support/console_test.h"

namespace {

// Every test starts from an initialized console that cls has then cleared, so a snapshot read back
// through test::screen shows only what the test itself drew.
class Widgets : public test::ConsoleTest {
protected:
    void SetUp() override {
        initialize();
        cls();
    }
    // Builds a click from a press cell (px, py) and a release cell (rx, ry); the hit tests take
    // both, so a case can move either end alone.
    static ClickCoord click(int px, int py, int rx, int ry) {
        return ClickCoord{COORD{static_cast<SHORT>(px), static_cast<SHORT>(py)},
                          COORD{static_cast<SHORT>(rx), static_cast<SHORT>(ry)}};
    }
};

TEST_F(Widgets, ButtonFrameGlyphsOneColumnEachCaptionInside) {
    Button close(83, 1, "退出");
    // The width is the caption's byte count plus four, rounded up to even: this two-character
    // caption is 4 bytes, giving 8, so the frame spans columns 83..90 and rows 1..3.
    EXPECT_EQ(close.getLength(), 8);
    EXPECT_EQ(close.getHeight(), 3);
    close.print();
    auto s = test::screen();
    // Each box glyph takes one column, so the top edge is ┏, six ━ and ┓ at 83..90; the blanks at
    // 82 and 91 show nothing is drawn beside it.
    EXPECT_EQ(s.text(82, 1, 10), u8" ┏━━━━━━┓ ");
    EXPECT_EQ(s.text(82, 2, 10), u8" ┃ 退出 ┃ ");
    EXPECT_EQ(s.text(82, 3, 10), u8" ┗━━━━━━┛ ");
    // The caption starts two columns inside the frame, at 85, on the middle row.
    EXPECT_EQ(s.find(u8"退出"), std::make_pair(85, 2));
    EXPECT_EQ(s.attr(83, 1), 249);
}

TEST_F(Widgets, ButtonWidthFollowsTheCaption) {
    struct Case {
        std::string caption;
        int width;
    };
    // Traced: 9 bytes give 9 + 4 = 13, rounded to 14; 42 bytes give 46, the widest kept; 43 bytes
    // would give 47 and fall back to 4, as the empty caption does.
    for (const Case& c : {Case{"是", 6}, Case{"123456789", 14}, Case{std::string(42, 'a'), 46},
                          Case{std::string(43, 'a'), 4}, Case{"", 4}}) {
        EXPECT_EQ(Button(0, 0, c.caption).getLength(), c.width) << c.caption.size();
    }
    Button odd(10, 10, "123456789");
    odd.print();
    // With an odd caption the rounding leaves one extra blank before the right edge.
    EXPECT_EQ(test::screen().text(10, 11, 14), u8"┃ 123456789  ┃");
}

TEST_F(Widgets, ButtonSettersClampAndRound) {
    // Column 94 lies past the last column, so this button is stored at (0, 0); at -1 the column
    // becomes 0 while row 5 is kept.
    Button b(94, 25, "ab");
    b.print();
    EXPECT_EQ(test::screen().text(0, 0, 1), u8"┏");  // stored as (0, 0)
    Button c(-1, 5, "ab");
    c.print();
    EXPECT_EQ(test::screen().text(0, 5, 1), u8"┏");
    // Heights outside 3..12 fall back to 3; lengths round up to even and fall back to 4 outside
    // 4..46, so 5 gives 6 and both 47 and 3 give 4.
    b.setHeight(13);
    EXPECT_EQ(b.getHeight(), 3);
    b.setHeight(2);
    EXPECT_EQ(b.getHeight(), 3);
    b.setHeight(12);
    EXPECT_EQ(b.getHeight(), 12);
    b.setLength(5);
    EXPECT_EQ(b.getLength(), 6);
    b.setLength(47);
    EXPECT_EQ(b.getLength(), 4);
    b.setLength(3);
    EXPECT_EQ(b.getLength(), 4);
}

TEST_F(Widgets, ButtonHitArea) {
    Button close(83, 1, "退出");  // columns 83..90, rows 1..3
    struct Case {
        int px, py, rx, ry;
        bool hit;
    };
    for (const Case& c : {Case{83, 1, 83, 1, true}, Case{91, 4, 91, 3, true}, Case{91, 4, 91, 4, false},
                          Case{82, 2, 85, 2, false}, Case{85, 0, 85, 2, false},
                          Case{85, 2, 92, 2, false}, Case{85, 2, 85, 0, false},
                          Case{92, 2, 85, 2, false}, Case{85, 5, 85, 2, false}}) {
        // Per these cases the press may lie one column right of or one row below the frame
        // (columns 83..91, rows 1..4), while the release must stay in columns 83..91 and rows
        // 1..3; two cells off on any side misses.
        EXPECT_EQ(close.click_on_button(click(c.px, c.py, c.rx, c.ry)), c.hit)
            << c.px << "," << c.py << " -> " << c.rx << "," << c.ry;
    }
}

TEST_F(Widgets, TextboxLayout) {
    // The 9-byte label sits at 15..23 on the middle row, the colon takes 24..25 and the 40-wide
    // frame starts at 26, so its right edge is at 65.
    Textbox name(15, 7, 40, 36, "   姓名  ", false);
    name.print();
    auto s = test::screen();
    EXPECT_EQ(s.text(15, 8, 11), u8"   姓名  ：");
    EXPECT_EQ(s.find(u8"："), std::make_pair(24, 8));
    EXPECT_EQ(s.text(26, 7, 1), u8"┏");
    EXPECT_EQ(s.text(65, 7, 1), u8"┓");
    EXPECT_EQ(s.text(26, 8, 1), u8"┃");
    EXPECT_EQ(s.text(65, 8, 1), u8"┃");
    EXPECT_EQ(s.text(26, 9, 40), u8"┗" + [] { std::string r; for (int i = 0; i < 38; ++i) r += u8"━"; return r; }() + u8"┛");
    EXPECT_EQ(s.text(66, 7, 3), "   ");
    // Typed text starts two columns inside the frame, at 28, with blanks on either side within the
    // text area.
    for (char c : std::string("Zhang3")) name.increase(c);
    name.print();
    EXPECT_EQ(test::screen().text(27, 8, 8), " Zhang3 ");
    EXPECT_EQ(test::screen().find("Zhang3"), std::make_pair(28, 8));
    EXPECT_EQ(name.getContent(), "Zhang3");
}

TEST_F(Widgets, TextboxHitAreaAndActiveFlag) {
    Textbox name(15, 7, 40, 36, "   姓名  ", false);  // frame columns 26..65, rows 7..9
    struct Case {
        int px, py, rx, ry;
        bool hit;
    };
    for (const Case& c : {Case{66, 9, 66, 9, true}, Case{26, 7, 26, 7, true}, Case{30, 10, 30, 9, true},
                          Case{25, 8, 25, 8, false}, Case{30, 8, 30, 10, false},
                          Case{67, 8, 60, 8, false}, Case{30, 6, 30, 8, false},
                          Case{30, 11, 30, 8, false}}) {
        // As for the button, the press may be one column right of or one row below the frame, but
        // a release on row 10 misses.
        EXPECT_EQ(name.click_on_Textbox(click(c.px, c.py, c.rx, c.ry)), c.hit)
            << c.px << "," << c.py << " -> " << c.rx << "," << c.ry;
        name.print();
        // The flag follows the last test: red while active, blue otherwise.
        EXPECT_EQ(test::screen().attr(26, 7), c.hit ? 252 : 249);
    }
}

TEST_F(Widgets, ActiveTextboxIsAllRedAndLeavesBlueInForce) {
    Textbox box(2, 10, 20, 8, "卡号", false);
    box.increase('7');
    ASSERT_TRUE(box.click_on_Textbox(click(10, 11, 10, 11)));
    box.print();
    auto s = test::screen();
    // On row 11 the label and colon (2..7), the left edge (8), the 8-cell text area from 10 and
    // the right edge at 27 come out red, while column 9 and 18..26 keep the blue attribute.
    for (int c = 2; c < 8 + 20; ++c) EXPECT_EQ(s.attr(c, 11), c <= 8 || (c >= 10 && c <= 17) || c == 27 ? 252 : 249) << c;
    EXPECT_EQ(s.attr(8, 10), 252);
    EXPECT_EQ(s.attr(2, 11), 252);  // the label too
    // print puts the blue attribute back once done, so output written after it is not red.
    EXPECT_EQ(platform::console().attributes, 249);
    std::cout << "after";
    EXPECT_EQ(test::screen().attr(9 + 8 + 4, 11), 249);
}

TEST_F(Widgets, TextboxLimitsAndBlanks) {
    Textbox box(0, 0, 20, 8, "ab", false);
    for (char c : std::string("1234567890")) box.increase(c);
    // Characters past the limit of 8 are dropped, and decrease on an empty box leaves it empty.
    EXPECT_EQ(box.getContent(), "12345678");
    Textbox empty(0, 5, 20, 8, "ab", false);
    empty.decrease();
    EXPECT_EQ(empty.getContent(), "");
    // A shorter text wipes what a longer one left.
    box.print();
    for (int i = 0; i < 5; ++i) box.decrease();
    box.print();
    // The 2-byte label and the colon put the frame at 4 and the text at 6, so after "123" columns
    // 9..14 are expected blank.
    EXPECT_EQ(test::screen().text(6, 1, 9), "123      ");
}

TEST_F(Widgets, OneBackspaceInAFullBoxBlanksTheFreedCell) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        cls();
        Textbox id(0, 0, 20, 8, "学号", masked);  // text from column 8
        for (char c : std::string("20210001")) id.increase(c);
        id.print();
        id.decrease();
        id.print();
        // Seven characters remain after one decrease; masked or not, the freed eighth cell and the
        // one after it come out blank.
        EXPECT_EQ(test::screen().text(8, 1, 9), (masked ? "*******" : "2021000") + std::string("  "));
    }
}

TEST_F(Widgets, PasswordShowsOneStarPerByte) {
    Textbox pw(0, 3, 20, 12, "密码", true);
    for (char c : std::string("abc")) pw.increase(c);
    pw.print();
    // label "密码" (4 bytes) + colon: frame at 6, text at 8
    EXPECT_EQ(test::screen().text(8, 4, 13), "***          ");
    // The 12-cell text area runs 8..19, then blanks reach the right edge at 25, the frame being 20
    // wide from column 6.
    EXPECT_EQ(test::screen().text(20, 4, 6), u8"     ┃");
    EXPECT_EQ(pw.getContent(), "abc");
}

TEST_F(Widgets, TextboxSettersClampAndRound) {
    struct Case {
        int blen, tlen, box, limit;
    };
    // Box widths round up to even and fall back to 4 outside 4..46; the limit rounds up to even
    // and is kept only if it fits in the width minus four, else it is 0: 37 becomes 38 > 36 and
    // gives 0, while 17 becomes 18 in a 22-wide box and is kept.
    for (const Case& c : {Case{40, 36, 40, 36}, Case{40, 37, 40, 0}, Case{40, -1, 40, 0},
                          Case{21, 17, 22, 18}, Case{3, 0, 4, 0}, Case{47, 8, 4, 0},
                          Case{20, 7, 20, 8}}) {
        Textbox b(0, 0, c.blen, c.tlen, "x", false);
        EXPECT_EQ(b.getBoxLength(), c.box) << c.blen;
        // Fifty characters exceed every limit here, so the content length equals the limit.
        for (int i = 0; i < 50; ++i) b.increase('a');
        EXPECT_EQ(static_cast<int>(b.getContent().size()), c.limit) << c.blen << "/" << c.tlen;
    }
    Textbox none(0, 12, 20, 30, "x", false);  // limit 0: accepts nothing, draws no blanks
    // The 1-byte label, colon and frame put this box's text at column 5 of row 13, so a print that
    // blanked its text area would overwrite the z's.
    go_to_x_y(5, 13);
    std::cout << "zzzz";
    none.print();
    EXPECT_EQ(test::screen().text(5, 13, 4), "zzzz");
}

}  // namespace
