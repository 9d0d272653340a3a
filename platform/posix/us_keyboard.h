// The key of a US keyboard that types a character.
#ifndef PLATFORM_POSIX_US_KEYBOARD_H
#define PLATFORM_POSIX_US_KEYBOARD_H

#include "platform/console_api.h"

namespace platform {

// For a printable ASCII character (blank to '~'): its virtual-key code and whether
// Shift is held for it. False for anything else.
bool us_key_for(char c, WORD& vk, bool& shift);

}  // namespace platform

#endif
