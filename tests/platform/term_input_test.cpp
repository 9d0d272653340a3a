// What the terminal's bytes become: key records as a US keyboard gives them, and mouse
// records from xterm's reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/term_input.h"

namespace {

using platform::InputDecoder;

const SMALL_RECT kConsole{0, 0, 93, 24};          // the program's 94 by 25
const SMALL_RECT kScrolled{10, 5, 103, 29};       // 94 by 25, not at the buffer's top left
const SMALL_RECT kLargest{0, 0, 32766, 32766};    // as large as a console can be
const SMALL_RECT kLastCells{32673, 32742, 32766, 32766};  // 94 by 25 at the buffer's far end

InputDecoder decoder(SMALL_RECT window = kConsole) {
    InputDecoder d;
    d.window = window;
    return d;
}

struct KeyCase {
    std::string bytes;
    WORD vk;
    DWORD state;
};

// One key: a down record, then the same key's up record, and nothing else.
void expect_one_key(InputDecoder& d, const KeyCase& c) {
    ASSERT_EQ(d.out.size(), 2u) << "bytes " << testing::PrintToString(c.bytes);
    for (int i = 0; i < 2; ++i) {
        const INPUT_RECORD& r = d.out[static_cast<size_t>(i)];
        ASSERT_EQ(r.EventType, KEY_EVENT);
        EXPECT_EQ(r.Event.KeyEvent.bKeyDown, i == 0 ? TRUE : FALSE);
        EXPECT_EQ(r.Event.KeyEvent.wVirtualKeyCode, c.vk) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.Event.KeyEvent.dwControlKeyState & ~static_cast<DWORD>(ENHANCED_KEY), c.state)
            << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.Event.KeyEvent.wRepeatCount, 1);
    }
}

TEST(TermInput, KeysAsAUsKeyboardGivesThem) {
    const KeyCase cases[] = {
        {"a", 0x41, 0},
        {"A", 0x41, SHIFT_PRESSED},
        {"z", 0x5A, 0},
        {"7", 0x37, 0},
        {"!", 0x31, SHIFT_PRESSED},
        {"@", 0x32, SHIFT_PRESSED},
        {")", 0x30, SHIFT_PRESSED},
        {"~", VK_OEM_3, SHIFT_PRESSED},
        {"`", VK_OEM_3, 0},
        {"\"", VK_OEM_7, SHIFT_PRESSED},
        {"|", VK_OEM_5, SHIFT_PRESSED},
        {"_", VK_OEM_MINUS, SHIFT_PRESSED},
        {" ", VK_SPACE, 0},
        {"\x7f", VK_BACK, 0},
        {"\b", VK_BACK, 0},
        {"\r", VK_RETURN, 0},
        {"\n", VK_RETURN, 0},
        {"\t", VK_TAB, 0},
        {"\x1b[Z", VK_TAB, SHIFT_PRESSED},
        {"\x01", 0x41, LEFT_CTRL_PRESSED},
        {"\x1bx", 0x58, LEFT_ALT_PRESSED},
        {"\x1b[A", VK_UP, 0},
        {"\x1b[B", VK_DOWN, 0},
        {"\x1b[C", VK_RIGHT, 0},
        {"\x1b[D", VK_LEFT, 0},
        {"\x1bOA", VK_UP, 0},
        {"\x1b[1;2A", VK_UP, SHIFT_PRESSED},
        {"\x1b[1;5D", VK_LEFT, LEFT_CTRL_PRESSED},
        {"\x1b[H", VK_HOME, 0},
        {"\x1b[4~", VK_END, 0},
        {"\x1b[3~", VK_DELETE, 0},
        {"\x1b[2~", VK_INSERT, 0},
        {"\x1b[5~", VK_PRIOR, 0},
        {"\x1b[6~", VK_NEXT, 0},
        {"\x1bOP", VK_F1, 0},
        {"\x1bOS", VK_F1 + 3, 0},
        {"\x1b[15~", VK_F1 + 4, 0},
        {"\x1b[17~", VK_F1 + 5, 0},
        {"\x1b[21~", VK_F1 + 9, 0},
        {"\x1b[24~", VK_F12, 0},
        {"\x1b[24;2~", VK_F12, SHIFT_PRESSED},
    };
    for (const KeyCase& c : cases) {
        InputDecoder d;
        d.feed(c.bytes);
        EXPECT_FALSE(d.partial());
        expect_one_key(d, c);
    }
}

TEST(TermInput, ALoneEscapeIsTheEscapeKeyOnceNothingFollows) {
    InputDecoder d;
    d.feed("\x1b");
    EXPECT_TRUE(d.out.empty());
    EXPECT_TRUE(d.partial());
    d.flush();
    expect_one_key(d, KeyCase{"\x1b", VK_ESCAPE, 0});
}

TEST(TermInput, TextComesInOrderAndNonAsciiIsDropped) {
    InputDecoder d;
    d.feed(u8"a学B");
    ASSERT_EQ(d.out.size(), 4u);
    EXPECT_EQ(d.out[0].Event.KeyEvent.wVirtualKeyCode, 0x41);
    EXPECT_EQ(d.out[2].Event.KeyEvent.wVirtualKeyCode, 0x42);
    EXPECT_EQ(d.out[2].Event.KeyEvent.dwControlKeyState, static_cast<DWORD>(SHIFT_PRESSED));
}

struct MouseCase {
    std::string bytes;
    int x, y;
    DWORD buttons, flags, ctrl;
};

TEST(TermInput, MouseReports) {
    const MouseCase cases[] = {
        {"\x1b[<0;1;1M", 0, 0, FROM_LEFT_1ST_BUTTON_PRESSED, 0, 0},
        {"\x1b[<0;86;3M", 85, 2, FROM_LEFT_1ST_BUTTON_PRESSED, 0, 0},
        {"\x1b[<2;10;5M", 9, 4, RIGHTMOST_BUTTON_PRESSED, 0, 0},
        {"\x1b[<1;10;5M", 9, 4, FROM_LEFT_2ND_BUTTON_PRESSED, 0, 0},
        {"\x1b[<4;10;5M", 9, 4, FROM_LEFT_1ST_BUTTON_PRESSED, 0, SHIFT_PRESSED},
        {"\x1b[<16;10;5M", 9, 4, FROM_LEFT_1ST_BUTTON_PRESSED, 0, LEFT_CTRL_PRESSED},
        {"\x1b[<64;3;4M", 2, 3, 120u << 16, MOUSE_WHEELED, 0},
        {"\x1b[<65;3;4M", 2, 3, static_cast<DWORD>(static_cast<WORD>(-120)) << 16, MOUSE_WHEELED, 0},
        {"\x1b[M !!", 0, 0, FROM_LEFT_1ST_BUTTON_PRESSED, 0, 0},  // the X10 form
    };
    for (const MouseCase& c : cases) {
        InputDecoder d = decoder();
        d.feed(c.bytes);
        ASSERT_EQ(d.out.size(), 1u) << testing::PrintToString(c.bytes);
        const INPUT_RECORD& r = d.out[0];
        ASSERT_EQ(r.EventType, MOUSE_EVENT);
        const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
        EXPECT_EQ(m.dwMousePosition.X, c.x) << testing::PrintToString(c.bytes);
        EXPECT_EQ(m.dwMousePosition.Y, c.y) << testing::PrintToString(c.bytes);
        EXPECT_EQ(m.dwButtonState, c.buttons) << testing::PrintToString(c.bytes);
        EXPECT_EQ(m.dwEventFlags, c.flags) << testing::PrintToString(c.bytes);
        EXPECT_EQ(m.dwControlKeyState, c.ctrl) << testing::PrintToString(c.bytes);
    }
}

TEST(TermInput, PressDragReleaseAndTwoButtons) {
    InputDecoder d = decoder();
    d.feed("\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<32;7;6M\x1b[<0;8;6m");
    ASSERT_EQ(d.out.size(), 4u);
    EXPECT_EQ(d.out[1].Event.MouseEvent.dwEventFlags, static_cast<DWORD>(MOUSE_MOVED));
    EXPECT_EQ(d.out[1].Event.MouseEvent.dwButtonState, static_cast<DWORD>(FROM_LEFT_1ST_BUTTON_PRESSED));
    EXPECT_EQ(d.out[2].Event.MouseEvent.dwMousePosition.X, 6);
    EXPECT_EQ(d.out[3].Event.MouseEvent.dwButtonState, 0u);
    EXPECT_EQ(d.out[3].Event.MouseEvent.dwMousePosition.X, 7);
    EXPECT_EQ(d.out[3].Event.MouseEvent.dwEventFlags, 0u);
    d.out.clear();
    // Left held, then right pressed: the console reports both bits (state 3).
    d.feed("\x1b[<0;2;2M\x1b[<2;2;2M\x1b[<2;2;2m\x1b[<0;2;2m");
    ASSERT_EQ(d.out.size(), 4u);
    EXPECT_EQ(d.out[1].Event.MouseEvent.dwButtonState, 3u);
    EXPECT_EQ(d.out[2].Event.MouseEvent.dwButtonState, 1u);
    EXPECT_EQ(d.out[3].Event.MouseEvent.dwButtonState, 0u);
    d.out.clear();
    d.feed("\x1b[M#!!");  // X10 release
    ASSERT_EQ(d.out.size(), 1u);
    EXPECT_EQ(d.out[0].Event.MouseEvent.dwButtonState, 0u);
}

TEST(TermInput, KeysAndClicksInterleavedKeepTheirOrder) {
    InputDecoder d = decoder();
    d.feed("x\x1b[<0;3;3My\x1b[<0;3;3mz");
    std::vector<WORD> types;
    for (auto& r : d.out) types.push_back(r.EventType);
    EXPECT_EQ(types, (std::vector<WORD>{KEY_EVENT, KEY_EVENT, MOUSE_EVENT, KEY_EVENT, KEY_EVENT, MOUSE_EVENT,
                                        KEY_EVENT, KEY_EVENT}));
}

// The buttons each mouse record says are held, in order.
std::vector<DWORD> buttons_held(const InputDecoder& d) {
    std::vector<DWORD> held;
    for (const INPUT_RECORD& r : d.out)
        held.push_back(r.EventType == MOUSE_EVENT ? r.Event.MouseEvent.dwButtonState : ~0u);
    return held;
}

TEST(TermInput, AButtonStaysHeldUntilItsRelease) {
    const DWORD L = FROM_LEFT_1ST_BUTTON_PRESSED, R = RIGHTMOST_BUTTON_PRESSED, M = FROM_LEFT_2ND_BUTTON_PRESSED;
    struct Case {
        std::string bytes;
        std::vector<DWORD> held;
    };
    const Case cases[] = {
        // A left press while the right button is down is no click of the left alone.
        {"\x1b[<2;5;5M\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<2;5;5m\x1b[<0;5;5M", {R, R | L, R, 0, L}},
        // The X10 form, on a terminal without SGR reports: its release names no button.
        {"\x1b[M !!\x1b[M#!!", {L, 0}},
        {"\x1b[M!!!\x1b[M#!!\x1b[M !!", {M, 0, L}},
        // Released beyond the console's last column or row, after a drag out of it: the
        // release gives no record, but its button is no longer held.
        {"\x1b[<2;5;5M\x1b[<2;95;5m\x1b[<0;5;5M", {R, L}},
        {"\x1b[<0;5;5M\x1b[<2;5;5M\x1b[<2;5;26m\x1b[<0;5;5m\x1b[<0;5;5M", {L, L | R, 0, L}},
        {"\x1b[M\"%%\x1b[M#\x7f%\x1b[M %%", {R, L}},
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder();
        d.feed(c.bytes);
        EXPECT_EQ(buttons_held(d), c.held) << testing::PrintToString(c.bytes);
    }
}

// A report that gives no record leaves no button held: the click after it is a click.
TEST(TermInput, AReportDroppedChangesNothing) {
    struct Case {
        SMALL_RECT window;
        std::string bytes;
    };
    const Case cases[] = {
        {kConsole, "\x1b[<2;65535;65536M"},
        {kConsole, "\x1b[<2;95;5M"},  // a column past the console
        {kConsole, "\x1b[<1;5;26M"},  // a row past it
        {kConsole, "\x1b[<2;0;5M"},
        {kConsole, "\x1b[<2;5;0M"},
        {kScrolled, "\x1b[<2;2147483647;1M"},
        {kScrolled, "\x1b[<2;1;99999999999M"},
        {kLargest, "\x1b[<0;65537;5M"},
        {kLargest, "\x1b[<2;10000;5M"},
        {kLastCells, "\x1b[<2;95;1M"},
        {kConsole, "\x1b[<2;5M"},
        {kConsole, "\x1b[<2;5;5;5M"},
        {kConsole, "\x1b[<2;5?;5M"},
        {kConsole, "\x1b[M\" !"},     // X10, column 0
        {kConsole, "\x1b[M\"\x7f!"},  // X10, column 95
        {kConsole, "\x1b[M\x01!!"},   // X10, a button byte that is no number
        {kConsole, "\x1b[1;10000A"},
        {kConsole, "\x1b[24;99999999999~"},
        {kConsole, "\x1b[1;5:2A"},
        {kConsole, "\x1b[<128;5;5M"},  // the back button, no button of the console
        {kConsole, "\x1b[<129;5;5M\x1b[<129;5;5m"},
        {kConsole, "\x1b[M\xa0%%"},   // the same in the X10 form
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder(c.window);
        d.feed(c.bytes);
        EXPECT_FALSE(d.partial()) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(d.out.empty()) << testing::PrintToString(c.bytes);
        d.out.clear();
        d.feed("\x1b[<0;1;1M\x1b[<0;1;1m");
        EXPECT_EQ(buttons_held(d), (std::vector<DWORD>{FROM_LEFT_1ST_BUTTON_PRESSED, 0}))
            << testing::PrintToString(c.bytes);
    }
}

// Terminal cells from (1, 1) map onto the console's window, up to its last cell.
TEST(TermInput, MouseCellsAtTheWindowsEdges) {
    struct Case {
        SMALL_RECT window;
        std::string bytes;
        SHORT x, y;
    };
    const Case cases[] = {
        {kConsole, "\x1b[<0;94;25M", 93, 24},
        {kScrolled, "\x1b[<0;1;1M", 10, 5},
        {kScrolled, "\x1b[<0;94;25M", 103, 29},
        {kScrolled, "\x1b[M !!", 10, 5},
        {kLastCells, "\x1b[<0;94;25M", 32766, 32766},
        {kLargest, "\x1b[<0;9999;9999M", 9998, 9998},
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder(c.window);
        d.feed(c.bytes);
        ASSERT_EQ(d.out.size(), 1u) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.out[0].Event.MouseEvent.dwMousePosition.X, c.x) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.out[0].Event.MouseEvent.dwMousePosition.Y, c.y) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
