// Key entry: one key record becomes at most one edit of the active text box. The
// character is chosen from the virtual-key code, as on a US keyboard, never from the
// character the platform attached, so no input method can reach a box.
#include "screens/scene.h"

namespace {

// The digit row and the punctuation keys: without Shift, with Shift.
struct ShiftPair {
    WORD vk;
    char plain;
    char shifted;
};

const ShiftPair kShiftKeys[] = {
    {0x30, '0', ')'}, {0x31, '1', '!'}, {0x32, '2', '@'}, {0x33, '3', '#'},
    {0x34, '4', '$'}, {0x35, '5', '%'}, {0x36, '6', '^'}, {0x37, '7', '&'},
    {0x38, '8', '*'}, {0x39, '9', '('},
    {VK_OEM_1, ';', ':'}, {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'}, {VK_OEM_4, '[', '{'}, {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'}, {VK_OEM_7, '\'', '"'},
};

// Keys that type the same character under every state.
char fixed_key(WORD vk) {
    if (vk == VK_SPACE) return ' ';
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
    }
}

}  // namespace

void KeyEventProc(KEY_EVENT_RECORD ker, Textbox* ptr) {
    if (!ptr || !ker.bKeyDown) return;
    WORD vk = ker.wVirtualKeyCode;
    bool shift = (ker.dwControlKeyState & SHIFT_PRESSED) != 0;
    bool caps = (ker.dwControlKeyState & CAPSLOCK_ON) != 0;
    if (vk == VK_BACK) {
        ptr->decrease();
        return;
    }
    if (vk >= 'A' && vk <= 'Z') {
        char c = static_cast<char>(vk);
        ptr->increase(shift != caps ? c : static_cast<char>(c - 'A' + 'a'));
        return;
    }
    for (const ShiftPair& k : kShiftKeys) {
        if (k.vk == vk) {
            ptr->increase(shift ? k.shifted : k.plain);
            return;
        }
    }
    if (char c = fixed_key(vk)) ptr->increase(c);
}
