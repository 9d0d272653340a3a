/*
 * Works byte by byte on a copy, so the caller's text is left unchanged.
 */
#include "console/screen_text.h"

std::string screen_text(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = '?';
    }
    return shown;
}
