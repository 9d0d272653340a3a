// What GBK (code page 936) text is to the screen, the same on every system: which pairs
// of bytes are characters, and what shows of the bytes that are none.
#ifndef PLATFORM_GBK_H
#define PLATFORM_GBK_H

#include <cstddef>
#include <string>

namespace platform {

inline bool gbk_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Whether the two bytes are one GBK character: a pair that code page 936 maps to a
// character outside the private-use area, by a table of our own, so that no system's
// converter decides it.
bool gbk_character(unsigned char lead, unsigned char trail);

// Takes GBK bytes and gives what the screen is to show of them: each byte from 0x80 up
// that is no part of a character (one that begins none, a lead byte whose next byte makes
// none with it, a lead byte at the end) becomes '?', every other byte stays, so each byte
// keeps its cell. Cannot fail.
std::string gbk_shown(const std::string& bytes);

// The length of `bytes` but for a lead byte at the end that the next byte may yet make
// a character with: what can be shown now of text that goes on. Cannot fail.
size_t gbk_complete(const std::string& bytes);

#ifdef _WIN32
// GBK bytes in UTF-16 as the screen is to show them (gbk_shown): for the real console,
// its title and message boxes. Empty when the system cannot convert them.
std::wstring gbk_to_wide(const std::string& gbk);
#endif

}  // namespace platform

#endif
