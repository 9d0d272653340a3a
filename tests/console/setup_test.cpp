// Taking the console over at start, clearing it, and giving it back at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <iostream>

#include "console/win32-API.h"
#include "support/console_test.h"

namespace {

class Setup : public test::ConsoleTest {
protected:
    const platform::ConsoleState& con = platform::console();
};

// The buffer's width and height, then its window's left, top, right and bottom.
using Size = std::array<int, 6>;
Size size_of(const platform::ConsoleState& c) {
    return {c.width, c.height, c.window.Left, c.window.Top, c.window.Right, c.window.Bottom};
}

TEST_F(Setup, TakesTheConsoleOver) {
    initialize();
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_EQ(con.title, "Nelk校园卡管理系统");
    EXPECT_EQ(size_of(con), (Size{94, 25, 0, 0, 93, 24}));
    EXPECT_EQ(con.input_mode, 0x1F7u & ~0x66u);  // mouse input and extended flags kept
    EXPECT_EQ(con.font.dwFontSize.X, 10);
    EXPECT_EQ(con.font.dwFontSize.Y, 24);
    EXPECT_EQ(std::wcscmp(con.font.FaceName, L"Consolas"), 0);
    EXPECT_EQ(con.attributes, 249);
    EXPECT_FALSE(con.cursor_info.bVisible);
    EXPECT_EQ(con.cursor_info.dwSize, 25u);
    EXPECT_EQ(OldMode, 0x1F7u);
    EXPECT_EQ(OldFont.dwFontSize.Y, 16);
    EXPECT_EQ(OldColorAttrs, 7);
}

TEST_F(Setup, ModeSetsMouseAndExtendedClearsTheFourKeepsTheRest) {
    struct Case {
        DWORD found, set;
    };
    const Case cases[] = {
        {0xFFFF, 0xFF99},  // every bit: the four go
        {0x0, 0x90},       // nothing: mouse input and extended flags come on
        {0xE7, 0x91},      // line, echo, insert, quick edit, no mouse: only processed input stays
    };
    for (const Case& c : cases) {
        platform::console().input_mode = c.found;
        forget_saved_console_state();
        initialize();
        EXPECT_EQ(con.input_mode, c.set) << std::hex << "found 0x" << c.found;
        EXPECT_EQ(OldMode, c.found);
    }
}

struct Failure {
    const char* call;
    int nth;
    std::vector<std::string> boxes;  // the "Console Error" boxes shown, in order
    int buffer_width, window_right;  // 120 and 119 as found
    bool title, mode, font, colour, cursor_hidden;  // what the set-up still did
};

class SetupFailure : public test::ConsoleTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(SetupFailure, ShowsItsBoxAndGoesOnAsFarAsItShould) {
    const Failure& f = GetParam();
    dev.fail_call(f.call, f.nth);
    initialize();
    std::vector<std::string> texts;
    for (auto& b : dev.boxes) {
        EXPECT_EQ(b.caption, "Console Error");
        EXPECT_EQ(b.type, static_cast<UINT>(MB_OK));
        texts.push_back(b.text);
    }
    EXPECT_EQ(texts, f.boxes);
    const platform::ConsoleState& c = platform::console();
    EXPECT_EQ(c.title == "Nelk校园卡管理系统", f.title);
    EXPECT_EQ(c.width, f.buffer_width);
    EXPECT_EQ(c.window.Right, f.window_right);
    EXPECT_EQ(c.input_mode != 0x1F7u, f.mode);
    EXPECT_EQ(c.font.dwFontSize.Y == 24, f.font);
    EXPECT_EQ(c.attributes == 249, f.colour);
    EXPECT_EQ(c.cursor_info.bVisible == FALSE, f.cursor_hidden);
}

// A failed query ends the set-up with the console untouched; a failed setter shows its
// box and the set-up goes on. The console refuses a buffer smaller than its window, so
// when the window cannot shrink the buffer size fails as well, with its own box.
const Failure kFailures[] = {
    {"GetConsoleScreenBufferInfo", 1, {"GetConsoleScreenBufferInfo"}, 120, 119, false, false, false, false, false},
    {"GetConsoleMode", 1, {"GetConsoleMode"}, 120, 119, false, false, false, false, false},
    {"GetCurrentConsoleFontEx", 1, {"GetCurrentConsoleFontEx"}, 120, 119, false, false, false, false, false},
    {"SetConsoleWindowInfo", 1, {"SetConsoleWindowInfo1", "SetConsoleScreenBufferSize"}, 120, 93, true, true, true, true, true},
    {"SetConsoleScreenBufferSize", 1, {"SetConsoleScreenBufferSize"}, 120, 93, true, true, true, true, true},
    {"SetConsoleWindowInfo", 2, {"SetConsoleWindowInfo2"}, 94, 0, true, true, true, true, true},
    {"SetCurrentConsoleFontEx", 1, {"SetCurrentConsoleFontEx"}, 94, 93, true, true, false, true, true},
    {"SetConsoleTextAttribute", 1, {"SetConsoleTextAttribute"}, 94, 93, true, true, true, false, true},
    // No box; the cursor is hidden all the same, from defined data.
    {"GetConsoleCursorInfo", 1, {}, 94, 93, true, true, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(EachCall, SetupFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& i) {
                             return i.param.boxes.empty() ? std::string(i.param.call)
                                                          : i.param.boxes.front();
                         });

TEST_F(Setup, ShrinkingFailsYetTheBufferAndWindowAreStillSet) {
    platform::console().window = SMALL_RECT{0, 0, 79, 19};  // a window already small enough
    dev.fail_call("SetConsoleWindowInfo", 1);
    initialize();
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].text, "SetConsoleWindowInfo1");
    EXPECT_EQ(con.width, 94);
    EXPECT_EQ(con.height, 25);
    EXPECT_EQ(con.window.Right, 93);
    EXPECT_EQ(con.window.Bottom, 24);
}

TEST_F(Setup, EverySizeStepFailingShowsThreeBoxesInOrder) {
    dev.fail_call("SetConsoleWindowInfo").fail_call("SetConsoleScreenBufferSize");
    initialize();
    ASSERT_EQ(dev.boxes.size(), 3u);
    EXPECT_EQ(dev.boxes[0].text, "SetConsoleWindowInfo1");
    EXPECT_EQ(dev.boxes[1].text, "SetConsoleScreenBufferSize");
    EXPECT_EQ(dev.boxes[2].text, "SetConsoleWindowInfo2");
    EXPECT_EQ(con.attributes, 249);
}

TEST_F(Setup, ClsBlanksEveryCellInTheColourInForceAndLeavesTheCursor) {
    initialize();
    go_to_x_y(5, 5);
    std::cout << "some text";
    go_to_x_y(40, 12);
    cls();
    auto s = test::screen();
    EXPECT_EQ(s.cells.size(), 2350u);
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(s.row(r), std::string(94, ' '));
        for (int c = 0; c < 94; ++c) ASSERT_EQ(s.attr(c, r), 249) << c << "," << r;
    }
    EXPECT_EQ(s.cursor.X, 40);
    EXPECT_EQ(s.cursor.Y, 12);
    EXPECT_TRUE(dev.boxes.empty());
}

TEST_F(Setup, ClsStopsSilentlyAtTheFirstFailure) {
    initialize();
    text_red();
    go_to_x_y(0, 0);
    std::cout << "x";
    dev.fail_call("GetConsoleScreenBufferInfo", 3);  // the second query of this cls
    cls();
    auto s = test::screen();
    EXPECT_EQ(s.text(0, 0, 1), " ");
    EXPECT_EQ(s.attr(50, 10), 7);  // blanks written, attributes not
    EXPECT_TRUE(dev.boxes.empty());
}

TEST_F(Setup, GoToRefusedOutsideTheBufferSilently) {
    initialize();
    go_to_x_y(10, 10);
    go_to_x_y(94, 3);
    go_to_x_y(-1, 3);
    EXPECT_EQ(test::screen().cursor.X, 10);
    EXPECT_EQ(test::screen().cursor.Y, 10);
    EXPECT_TRUE(dev.boxes.empty());
}

// A user's console: a buffer taller than its window, scrolled down, a cursor of another
// size than the usual, a title and a colour of its own.
void make_users_console() {
    platform::ConsoleState& c = platform::console();
    c.reset_cells(80, 150, std::vector<platform::Cell>(80 * 150));
    c.window = SMALL_RECT{0, 100, 79, 124};
    c.cursor_info = CONSOLE_CURSOR_INFO{40, TRUE};
    c.title = "命令提示符";
    c.attributes = 0x1E;
}

TEST_F(Setup, ResetGivesBackTheConsoleAsFoundInGreyThenEndsWithStatusOne) {
    make_users_console();
    initialize();
    text_red();
    try {
        reset();
    } catch (const test::ProcessExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    ASSERT_EQ(dev.exits.size(), 1u);
    EXPECT_EQ(con.input_mode, 0x1F7u);
    EXPECT_EQ(con.font.dwFontSize.X, 8);
    EXPECT_EQ(con.font.dwFontSize.Y, 16);
    EXPECT_EQ(con.attributes, 7);
    EXPECT_EQ(size_of(con), (Size{80, 150, 0, 100, 79, 124}));
    EXPECT_TRUE(con.cursor_info.bVisible);
    EXPECT_EQ(con.cursor_info.dwSize, 40u);
    EXPECT_EQ(con.title, "命令提示符");
    EXPECT_TRUE(dev.boxes.empty());
}

// A font given back while the console is still in code page 936 comes back at another
// size in the user's code page; a window wider than the font allows is refused.
TEST_F(Setup, ResetGivesTheCodePagesBackBeforeTheFontAndTheFontBeforeTheSize) {
    make_users_console();
    platform::console().input_code_page = 850;
    platform::console().output_code_page = 437;
    initialize();
    EXPECT_EQ(con.input_code_page, 936u);
    EXPECT_EQ(con.output_code_page, 936u);
    const size_t from = dev.call_log.size();
    EXPECT_THROW(reset(), test::ProcessExit);
    EXPECT_EQ(con.input_code_page, 850u);
    EXPECT_EQ(con.output_code_page, 437u);
    const std::vector<std::string> given_back(dev.call_log.begin() + static_cast<long>(from), dev.call_log.end());
    const auto at = [&given_back](const char* call) {
        return std::find(given_back.begin(), given_back.end(), call) - given_back.begin();
    };
    const std::pair<const char*, const char*> before[] = {
        {"SetConsoleCP", "SetCurrentConsoleFontEx"},
        {"SetConsoleOutputCP", "SetCurrentConsoleFontEx"},
        {"SetCurrentConsoleFontEx", "SetConsoleScreenBufferSize"},
    };
    for (const auto& [first, then] : before) {
        ASSERT_LT(at(then), static_cast<long>(given_back.size())) << then << " never made";
        EXPECT_LT(at(first), at(then)) << first << " must come before " << then;
    }
}

// After a set-up that stopped early, or could not read all it changes, only what was
// saved is given back.
TEST_F(Setup, ResetAfterAFailedSetUpGivesBackOnlyWhatWasSaved) {
    struct Case {
        const char* failing;
        bool mode_set, font_set, size_set, cursor_set, title_set;
    };
    const Case cases[] = {
        {"GetConsoleScreenBufferInfo", false, false, false, false, false},
        {"GetConsoleMode", false, false, false, false, false},
        {"GetCurrentConsoleFontEx", true, false, false, false, false},
        {"GetConsoleTitle", true, true, true, true, false},
        {"GetConsoleCursorInfo", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        platform::reset_console();
        forget_saved_console_state();
        auto& d = static_cast<test::ScriptedDevice&>(
            *platform::install_device(std::make_unique<test::ScriptedDevice>()));
        d.fail_call(c.failing, 1);
        initialize();
        platform::ConsoleState& now = platform::console();
        now.input_mode = 0x55;  // changed behind our back
        now.font.dwFontSize = COORD{3, 3};
        now.cursor_info.bVisible = FALSE;
        now.title = "other";
        const char* const setters[] = {"SetConsoleMode", "SetCurrentConsoleFontEx",
                                       "SetConsoleScreenBufferSize", "SetConsoleCursorInfo",
                                       "SetConsoleTitleA"};
        const bool expected[] = {c.mode_set, c.font_set, c.size_set, c.cursor_set, c.title_set};
        int before[5];
        for (int i = 0; i < 5; ++i) before[i] = d.calls(setters[i]);
        EXPECT_THROW(reset(), test::ProcessExit);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.calls(setters[i]) - before[i], expected[i] ? 1 : 0) << setters[i];
        EXPECT_EQ(now.input_mode, c.mode_set ? 0x1F7u : 0x55u);
        EXPECT_EQ(now.font.dwFontSize.Y, c.font_set ? 16 : 3);
        EXPECT_EQ(size_of(now), (Size{120, 30, 0, 0, 119, 29}));
        EXPECT_EQ(now.cursor_info.bVisible == TRUE, c.cursor_set);
        EXPECT_EQ(now.title, c.title_set ? "" : "other");
        EXPECT_EQ(now.attributes, 7);
        EXPECT_EQ(d.exits, std::vector<int>{1});
    }
}

}  // namespace
