// Key entry: every row of the key table under every state of Shift and Caps Lock.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/us_keyboard.h"
#include "screens/scene.h"
#include "support/console_test.h"

namespace {

// Builds a key record with repeat count 1 and every other field zeroed, which is the only input
// KeyEventProc is given here.
KEY_EVENT_RECORD key(WORD vk, DWORD state, bool down = true) {
    KEY_EVENT_RECORD k{};
    k.bKeyDown = down ? TRUE : FALSE;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = vk;
    k.dwControlKeyState = state;
    return k;
}

// What one key press adds to an empty box ("" for nothing).
std::string typed(WORD vk, DWORD state) {
    // A fresh box for each key, so each press is judged alone.
    Textbox box(0, 0, 40, 36, "x", false);
    KeyEventProc(key(vk, state), &box);
    return box.getContent();
}

struct Row {
    WORD vk;
    const char* plain;    // without Shift (and for letters: Caps Lock off)
    const char* shifted;  // with Shift
};

// The table as the keys are engraved; letters are checked apart.
const Row kTable[] = {
    {0x20, " ", " "},  {0x30, "0", ")"},  {0x31, "1", "!"},  {0x32, "2", "@"},
    {0x33, "3", "#"},  {0x34, "4", "$"},  {0x35, "5", "%"},  {0x36, "6", "^"},
    {0x37, "7", "&"},  {0x38, "8", "*"},  {0x39, "9", "("},  {0x60, "0", "0"},
    {0x61, "1", "1"},  {0x62, "2", "2"},  {0x63, "3", "3"},  {0x64, "4", "4"},
    {0x65, "5", "5"},  {0x66, "6", "6"},  {0x67, "7", "7"},  {0x68, "8", "8"},
    {0x69, "9", "9"},  {0x6A, "*", "*"},  {0x6B, "+", "+"},  {0x6D, "-", "-"},
    {0x6E, ".", "."},  {0x6F, "/", "/"},  {0xBA, ";", ":"},  {0xBB, "=", "+"},
    {0xBC, ",", "<"},  {0xBD, "-", "_"},  {0xBE, ".", ">"},  {0xBF, "/", "?"},
    {0xC0, "`", "~"},  {0xDB, "[", "{"},  {0xDC, "\\", "|"}, {0xDD, "]", "}"},
    {0xDE, "'", "\""},
};

// Modifier and lock states the non-letter table must ignore, Ctrl and right Alt among them.
const DWORD kNoise = LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED | NUMLOCK_ON | SCROLLLOCK_ON | ENHANCED_KEY;

// Each row is checked under eight states: Caps Lock off and on, the noise off and on, and Shift
// off and on. Caps Lock never shifts these keys, and the keypad codes 0x60 to 0x6F give the same
// character with Shift.
TEST(KeyEntry, EveryNonLetterRowUnderEveryState) {
    for (const Row& r : kTable) {
        for (DWORD caps : {0u, static_cast<DWORD>(CAPSLOCK_ON)}) {
            for (DWORD noise : {0u, kNoise}) {
                EXPECT_EQ(typed(r.vk, caps | noise), r.plain) << std::hex << r.vk << " " << caps << " " << noise;
                EXPECT_EQ(typed(r.vk, SHIFT_PRESSED | caps | noise), r.shifted)
                    << std::hex << r.vk << " shift " << caps << " " << noise;
            }
        }
    }
}

// Caps Lock and Shift cancel each other, and Ctrl or Alt alone never change the case.
TEST(KeyEntry, LettersFollowCapsLockAndShift) {
    for (WORD vk = 'A'; vk <= 'Z'; ++vk) {
        std::string small(1, static_cast<char>(vk - 'A' + 'a')), capital(1, static_cast<char>(vk));
        EXPECT_EQ(typed(vk, 0), small);
        EXPECT_EQ(typed(vk, SHIFT_PRESSED), capital);
        EXPECT_EQ(typed(vk, CAPSLOCK_ON), capital);
        EXPECT_EQ(typed(vk, CAPSLOCK_ON | SHIFT_PRESSED), small);
        EXPECT_EQ(typed(vk, LEFT_CTRL_PRESSED), small);  // Ctrl+A types "a"
        EXPECT_EQ(typed(vk, RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | SHIFT_PRESSED), capital);
    }
}

TEST(KeyEntry, CodesOutsideTheTableTypeNothing) {
    for (unsigned vk = 0; vk <= 0xFF; ++vk) {
        // This mirrors the table, the letters and backspace 0x08; 0x6C is left out, so it must
        // type nothing as well.
        bool listed = vk == 0x08 || vk == 0x20 || (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) ||
                      (vk >= 0x60 && vk <= 0x6B) || (vk >= 0x6D && vk <= 0x6F) ||
                      (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDE);
        if (listed) continue;
        EXPECT_EQ(typed(static_cast<WORD>(vk), 0), "") << std::hex << vk;
        EXPECT_EQ(typed(static_cast<WORD>(vk), SHIFT_PRESSED | CAPSLOCK_ON), "") << std::hex << vk;
    }
}

// A key-up record changes nothing, not even a released backspace, and a null box must be
// tolerated.
TEST(KeyEntry, ReleasesAndNoActiveBoxChangeNothing) {
    Textbox box(0, 0, 20, 8, "x", false);
    KeyEventProc(key('A', 0, false), &box);
    EXPECT_EQ(box.getContent(), "");
    KeyEventProc(key('A', 0), nullptr);  // no box: nothing to crash on
    box.increase('q');
    KeyEventProc(key(VK_BACK, 0, false), &box);
    EXPECT_EQ(box.getContent(), "q");
}

// The text comes from the virtual key and its state alone: 'B' with state 0 gives "b", despite
// AsciiChar 'Z' and a repeat count of 5.
TEST(KeyEntry, RepeatCountAndAttachedCharacterAreIgnored) {
    Textbox box(0, 0, 20, 8, "x", false);
    KEY_EVENT_RECORD k = key('B', 0);
    k.wRepeatCount = 5;
    k.uChar.AsciiChar = 'Z';
    KeyEventProc(k, &box);
    EXPECT_EQ(box.getContent(), "b");
}

// This box takes eight characters, so the ninth key is dropped. Backspace ignores Shift and Caps
// Lock, and backspaces on an empty box do nothing.
TEST(KeyEntry, BackspaceAndTheLimit) {
    Textbox box(0, 0, 20, 8, "x", false);
    for (char c : std::string("12345678")) KeyEventProc(key(static_cast<WORD>(c), 0), &box);
    KeyEventProc(key('9', 0), &box);
    EXPECT_EQ(box.getContent(), "12345678");
    KeyEventProc(key(VK_BACK, SHIFT_PRESSED | CAPSLOCK_ON), &box);
    EXPECT_EQ(box.getContent(), "1234567");
    for (int i = 0; i < 10; ++i) KeyEventProc(key(VK_BACK, 0), &box);
    EXPECT_EQ(box.getContent(), "");
}

// The US keyboard map the devices use sends each printable character as the key
// that this table turns back into it.
TEST(KeyEntry, EveryPrintableCharacterRoundTripsThroughItsUsKey) {
    // Covers every printable ASCII character from space to '~'; tab and DEL have no key in the
    // map.
    for (int c = 0x20; c <= 0x7E; ++c) {
        WORD vk;
        bool shift;
        ASSERT_TRUE(platform::us_key_for(static_cast<char>(c), vk, shift)) << c;
        EXPECT_EQ(typed(vk, shift ? SHIFT_PRESSED : 0), std::string(1, static_cast<char>(c))) << c;
    }
    WORD vk;
    bool shift;
    EXPECT_FALSE(platform::us_key_for('\t', vk, shift));
    EXPECT_FALSE(platform::us_key_for('\x7f', vk, shift));
}

class KeyEntryScript : public test::ConsoleTest {};

// Records are read one at a time until the scripted device has none left, and each must be a key
// event.
TEST_F(KeyEntryScript, TypedTextReachesTheBoxWithShiftWhereNeeded) {
    dev.type("Ab1!~ z");
    Textbox box(0, 0, 40, 36, "x", false);
    INPUT_RECORD rec;
    DWORD n;
    while (dev.pending()) {
        ReadConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &rec, 1, &n);
        ASSERT_EQ(rec.EventType, KEY_EVENT);
        KeyEventProc(rec.Event.KeyEvent, &box);
    }
    EXPECT_EQ(box.getContent(), "Ab1!~ z");
}

}  // namespace
