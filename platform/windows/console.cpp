// On Windows the console calls are the real ones; only the way out and an unbuffered
// std::cout are ours.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/console_api.h"

namespace {

// Text must stand on the console before the next cursor move: nothing is held back.
struct UnbufferedOutput {
    UnbufferedOutput() {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::cout.setf(std::ios::unitbuf);
    }
} unbuffered_output;

}  // namespace

namespace platform {

void exit_process(int status) { std::exit(status); }

}  // namespace platform
