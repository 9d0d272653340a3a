// GBK (code page 936) text as the terminal and the tests read it.
#ifndef PLATFORM_POSIX_GBK_TEXT_H
#define PLATFORM_POSIX_GBK_TEXT_H

#include <string>

#include "platform/posix/console.h"

namespace platform {

// The character a cell shows (0 for the second half of a double-width character; '?'
// for a byte GBK does not map). Cached, so a redraw costs no conversion.
wchar_t cell_char(const Cell& cell);
// Whole GBK text in UTF-8; bytes that don't decode become '?'.
std::string gbk_to_utf8(const std::string& gbk);
std::string wide_to_utf8(wchar_t c);

}  // namespace platform

#endif
