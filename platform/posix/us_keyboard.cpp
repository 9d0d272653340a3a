/*
 * Finds the US-layout virtual key and Shift state that type a character, trying the blank,
 * letters, digits, the shifted digit row and then the punctuation table in that order, and
 * stopping at the first match.
 */
#include "platform/posix/us_keyboard.h"

#include <cstring>

namespace platform {

bool us_key_for(char c, WORD& vk, bool& shift) {
    // A character's index here is its digit key: ')' at 0 is Shift+0, '!' at 1 is Shift+1.
    static const char digits_shifted[] = ")!@#$%^&*(";
    struct Oem {
        WORD vk;
        char plain, shifted;
    };
    static const Oem oem[] = {
        {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
        {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
    };
    shift = false;
    if (c == ' ') {
        vk = VK_SPACE;
        return true;
    }
    if (c >= 'a' && c <= 'z') {
        // A lowercase letter takes the uppercase code without Shift: 'q' gives 'Q'.
        vk = static_cast<WORD>(c - 'a' + 'A');
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        vk = static_cast<WORD>(c);
        shift = true;
        return true;
    }
    if (c >= '0' && c <= '9') {
        vk = static_cast<WORD>(c);
        return true;
    }
    // Without this test strchr would match the string's terminating nul and give the nul a key.
    if (c != 0) {
        if (const char* p = std::strchr(digits_shifted, c)) {
            // '@' stands at index 2, so vk becomes '2' with Shift.
            vk = static_cast<WORD>('0' + (p - digits_shifted));
            shift = true;
            return true;
        }
    }
    for (const Oem& k : oem) {
        if (k.plain == c || k.shifted == c) {
            vk = k.vk;
            // Shift only when the shifted member matched: '{' gives VK_OEM_4 with Shift, '[' the
            // same key without.
            shift = k.shifted == c;
            return true;
        }
    }
    return false;
}

}  // namespace platform
