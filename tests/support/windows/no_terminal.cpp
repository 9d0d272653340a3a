// The Windows test program's stand-in console has no terminal behind it: every test
// puts the scripted device in place before the console needs one.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/console.h"

std::unique_ptr<platform::Device> platform::make_terminal_device() {
    std::fputs("test program: a console call came before the scripted device was in place\n",
               stderr);
    std::abort();
}
