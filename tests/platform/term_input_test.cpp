// What the terminal's bytes become: key records as a US keyboard gives them, and mouse
// records from xterm's reports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    // Left held, then right pressed: each record names the button of its own report
    // alone, as a terminal tells no state of the others.
    d.feed("\x1b[<0;2;2M\x1b[<2;2;2M\x1b[<2;2;2m\x1b[<0;2;2m");
    ASSERT_EQ(d.out.size(), 4u);
    EXPECT_EQ(d.out[1].Event.MouseEvent.dwButtonState, static_cast<DWORD>(RIGHTMOST_BUTTON_PRESSED));
    EXPECT_EQ(d.out[2].Event.MouseEvent.dwButtonState, 0u);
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

// A terminal reports presses and releases, never which buttons are down: a release
// that never came (the focus moved away, a packet was lost) must leave nothing held, or
// no later press would be a click of the left button alone.
TEST(TermInput, EachRecordCarriesOnlyTheButtonItsReportNames) {
    const DWORD L = FROM_LEFT_1ST_BUTTON_PRESSED, R = RIGHTMOST_BUTTON_PRESSED, M = FROM_LEFT_2ND_BUTTON_PRESSED;
    const std::string click = "\x1b[<0;5;5M\x1b[<0;5;5m";
    struct Case {
        std::string bytes;
        std::vector<DWORD> held;
    };
    const Case cases[] = {
        // Presses whose release never came, in both forms, then a click.
        {"\x1b[<1;50;5M" + click, {M, L, 0}},
        {"\x1b[<2;50;5M" + click, {R, L, 0}},
        {"\x1b[<1;50;5M\x1b[<2;50;5M" + click, {M, R, L, 0}},
        {"\x1b[M!r'" + click, {M, L, 0}},
        {"\x1b[M\"r'" + click, {R, L, 0}},
        {"\x1b[M!r'\x1b[M\"r'\x1b[M r'\x1b[M#r'", {M, R, L, 0}},
        // Released beyond the console's last column, after a drag out of it.
        {"\x1b[<2;5;5M\x1b[<2;95;5m" + click, {R, L, 0}},
        {"\x1b[<0;5;5M\x1b[<2;5;5M\x1b[<2;5;26m\x1b[<0;5;5m\x1b[<0;5;5M", {L, R, 0, L}},
        // The X10 form, on a terminal without SGR reports: its release names no button.
        {"\x1b[M !!\x1b[M#!!", {L, 0}},
        {"\x1b[M\"%%\x1b[M#\x7f%\x1b[M %%", {R, L}},
        // A drag carries its button, and a motion is never a release, whatever its final byte.
        {"\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<32;7;5m\x1b[<0;7;5m", {L, L, L, 0}},
        {"\x1b[<1;5;5M\x1b[<33;6;5m\x1b[<1;6;5m", {M, M, 0}},
        {"\x1b[<2;5;5M\x1b[<34;6;5m\x1b[<2;6;5m", {R, R, 0}},
        {"\x1b[M@!!\x1b[MA\"!", {L, M}},
        {"\x1b[<35;6;5M", {0}},
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder();
        d.feed(c.bytes);
        EXPECT_EQ(buttons_held(d), c.held) << testing::PrintToString(c.bytes);
        for (const INPUT_RECORD& r : d.out) {
            const bool motion = r.Event.MouseEvent.dwEventFlags == MOUSE_MOVED;
            EXPECT_TRUE(motion || r.Event.MouseEvent.dwEventFlags == 0) << testing::PrintToString(c.bytes);
        }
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
        {kConsole, "\x1b[<130;5;5M\x1b[<131;5;5M\x1b[<160;5;5M"},
        // Bits past the protocols' last one: a code of 256 or more is no button at all.
        {kConsole, "\x1b[<256;10;5M"},
        {kConsole, "\x1b[<512;10;5M"},
        {kConsole, "\x1b[<9984;10;5M"},
        {kConsole, "\x1b[<258;10;5M\x1b[<257;10;5m"},
        {kConsole, "\x1b[<288;10;5M\x1b[<320;10;5M"},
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

// What the records give, in order: each key once, by its down record, as its virtual-key
// code and whether Alt was held; each mouse record as 0 and its buttons.
using Input = std::pair<WORD, DWORD>;
std::vector<Input> inputs(const InputDecoder& d) {
    std::vector<Input> got;
    for (const INPUT_RECORD& r : d.out) {
        if (r.EventType == MOUSE_EVENT) {
            got.push_back({0, r.Event.MouseEvent.dwButtonState});
        } else if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) {
            got.push_back({r.Event.KeyEvent.wVirtualKeyCode,
                           r.Event.KeyEvent.dwControlKeyState & static_cast<DWORD>(LEFT_ALT_PRESSED)});
        }
    }
    return got;
}
const Input kEscape{VK_ESCAPE, 0}, kUp{VK_UP, 0}, kLeftPress{0, FROM_LEFT_1ST_BUTTON_PRESSED};
const DWORD kAltKey = LEFT_ALT_PRESSED;

// The characters that the key records type, in order.
std::string typed(const InputDecoder& d) {
    std::string s;
    for (const INPUT_RECORD& r : d.out)
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) s += r.Event.KeyEvent.uChar.AsciiChar;
    return s;
}

// An ESC cuts off the sequence before it, which ends as a pause would end it; the ESC
// itself begins the next one.
TEST(TermInput, AnEscapeBeginsTheNextSequence) {
    struct Case {
        std::string bytes;
        std::vector<Input> got;
    };
    const Case cases[] = {
        {"\x1b\x1b[A", {kEscape, kUp}},
        {"\x1b\x1b\x1b[A", {kEscape, kEscape, kUp}},
        {"\x1b\x1bOA", {kEscape, kUp}},
        {"\x1b[\x1b[A", {{VK_OEM_4, kAltKey}, kUp}},
        {"\x1bO\x1b[A", {{'O', kAltKey}, kUp}},
        {"\x1b[<0;1\x1b[A", {kUp}},
        {"\x1b[<0;1\x1b[<0;10;5M", {kLeftPress}},
        {"\x1b[5;2\x1b\x1b[A", {kEscape, kUp}},
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder();
        d.feed(c.bytes);
        EXPECT_FALSE(d.partial()) << testing::PrintToString(c.bytes);
        EXPECT_EQ(inputs(d), c.got) << testing::PrintToString(c.bytes);
    }
}

// The pause ends what the bytes began. Bytes that can only begin a report or a key
// sequence (ESC [ then '<', a digit or 'M') are dropped whole; the others are keys,
// every byte after the ESC, the first with Alt.
TEST(TermInput, APauseDropsABegunSequenceWholeAndTypesTheRest) {
    struct Case {
        std::string bytes;
        std::vector<Input> got;
    };
    const Case cases[] = {
        {"\x1b", {kEscape}},
        {"\x1b[", {{VK_OEM_4, kAltKey}}},
        {"\x1bO", {{'O', kAltKey}}},
        {"\x1b[?12", {{VK_OEM_4, kAltKey}, {VK_OEM_2, 0}, {'1', 0}, {'2', 0}}},
        {"\x1b[ =", {{VK_OEM_4, kAltKey}, {VK_SPACE, 0}, {VK_OEM_PLUS, 0}}},
        {"\x1b[<", {}},
        {"\x1b[<0;1", {}},
        {"\x1b[<0;10;5", {}},
        {"\x1b[1;5", {}},
        {"\x1b[24", {}},
        {"\x1b[M", {}},
        {"\x1b[M!r", {}},
        {"\x1b[<" + std::string(60, '0'), {}},
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder();
        d.feed(c.bytes);
        EXPECT_TRUE(d.out.empty()) << testing::PrintToString(c.bytes);
        ASSERT_TRUE(d.partial()) << testing::PrintToString(c.bytes);
        d.flush();
        EXPECT_FALSE(d.partial()) << testing::PrintToString(c.bytes);
        EXPECT_EQ(inputs(d), c.got) << testing::PrintToString(c.bytes);
        d.out.clear();
        d.feed("\x1b[<0;1;1M");
        EXPECT_EQ(inputs(d), std::vector<Input>{kLeftPress}) << testing::PrintToString(c.bytes);
    }
}

// Past the length bound a sequence is no report or key: it is swallowed up to its final
// byte, and nothing of it is typed.
TEST(TermInput, AnOverlongSequenceIsSwallowedToItsFinalByte) {
    const std::string zeros(40, '0');
    const std::string cases[] = {
        "\x1b[<" + zeros + "1;10;5M",
        "\x1b[<0;" + zeros + "10;5M",
        "\x1b[<" + std::string(100000, '0') + "1;10;5M",
        "\x1b[" + std::string(100000, ';') + "A",
        "\x1b[" + zeros + "1;2A",
        "\x1b[" + zeros + "15~",
        "\x1b[?" + zeros + "1;2c",
    };
    for (const std::string& bytes : cases) {
        InputDecoder d = decoder();
        d.feed(bytes);
        EXPECT_TRUE(d.out.empty()) << bytes.size() << " bytes: " << testing::PrintToString(bytes.substr(0, 60));
        EXPECT_FALSE(d.partial()) << bytes.size() << " bytes";
        d.feed("x");
        EXPECT_EQ(typed(d), "x") << bytes.size() << " bytes";
    }
    // Cut off by another sequence, it leaves that one whole.
    InputDecoder d = decoder();
    d.feed("\x1b[<" + zeros + "0;1\x1b[<0;10;5M");
    EXPECT_EQ(inputs(d), std::vector<Input>{kLeftPress});
    // Leading zeros up to the bound are still a report.
    d.out.clear();
    d.feed("\x1b[<0000000000;0000000010;0000000005M");
    ASSERT_EQ(inputs(d), std::vector<Input>{kLeftPress});
    EXPECT_EQ(d.out[0].Event.MouseEvent.dwMousePosition.X, 9);
}

// A bracketed paste only types: no mouse report, key sequence or control byte inside it
// acts, and a control byte is dropped.
TEST(TermInput, APasteOnlyTypes) {
    struct Case {
        std::string pasted, typed;
    };
    const Case cases[] = {
        {"a\x1b[<0;85;2M\x03\x1b[<0;85;2mb", "a[<0;85;2M[<0;85;2mb"},
        {"\x1b[M !!\x1b[A\x1bOP\x1b\x1b", "[M !![AOP"},
        {"x\r\ny\tz\b\x7f\x01\x1a", "xyz"},
        {"\x1b[20x\x1b[201\x1b[2", "[20x[201[2"},
        {std::string(u8"学a") + "\xff\x80" "b", "ab"},
        {"\x1b[200~q", "[200~q"},
    };
    for (const Case& c : cases) {
        InputDecoder d = decoder();
        d.feed("\x1b[200~" + c.pasted + "\x1b[201~");
        EXPECT_FALSE(d.partial()) << testing::PrintToString(c.pasted);
        for (const INPUT_RECORD& r : d.out) EXPECT_EQ(r.EventType, KEY_EVENT) << testing::PrintToString(c.pasted);
        EXPECT_EQ(typed(d), c.typed) << testing::PrintToString(c.pasted);
        // After its end marker, reports and keys act again.
        d.out.clear();
        d.feed("\x1b[<0;1;1M\x1b[A\x03");
        EXPECT_EQ(inputs(d), (std::vector<Input>{kLeftPress, kUp, {'C', 0}})) << testing::PrintToString(c.pasted);
    }
}

TEST(TermInput, APasteTypesABoundedNumberOfCharacters) {
    InputDecoder d = decoder();
    d.feed("\x1b[200~" + std::string(100000, 'a') + "\x1b[201~");
    const std::string got = typed(d);
    EXPECT_GE(got.size(), 30u);  // more than any text box takes
    EXPECT_LE(got.size(), 1000u);
    EXPECT_EQ(got, std::string(got.size(), 'a'));
    // The next paste has its own bound.
    d.out.clear();
    d.feed("\x1b[200~bc\x1b[201~");
    EXPECT_EQ(typed(d), "bc");
}

// A paste whose end marker never comes ends with the long pause, or every click after
// it would be typed.
TEST(TermInput, APasteWithoutItsEndEndsWithThePause) {
    InputDecoder d = decoder();
    d.feed("\x1b[200~ab\x1b[20");
    EXPECT_EQ(typed(d), "ab");
    ASSERT_TRUE(d.partial());
    d.flush();
    EXPECT_FALSE(d.partial());
    d.out.clear();
    d.feed("\x1b[<0;1;1M");
    EXPECT_EQ(inputs(d), std::vector<Input>{kLeftPress});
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
