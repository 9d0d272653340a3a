// How a text of the register goes to the console.
#ifndef SCREEN_TEXT_H
#define SCREEN_TEXT_H

#include <string>

// Takes a text of the register (GBK bytes, as the import file or the archive gave them)
// and gives it as the console is to show it: each control byte (below 0x20, and 0x7F)
// becomes '?', every other byte stays, so the text keeps its length and its own cells and
// neither moves the cursor nor rings the bell. No GBK character holds such a byte, so
// none is split. Cannot fail.
std::string screen_text(const std::string& text);

#endif
