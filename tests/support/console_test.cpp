#include "support/console_test.h"

#include <iostream>
#include <memory>

#include "console/win32-API.h"

namespace test {

namespace {
ScriptedDevice& fresh_device() {
    platform::reset_console();
    platform::install_console_stream();
    std::cout.clear();
    forget_saved_console_state();
    return static_cast<ScriptedDevice&>(
        *platform::install_device(std::make_unique<ScriptedDevice>()));
}
}  // namespace

ConsoleTest::ConsoleTest() : dev(fresh_device()) {}

}  // namespace test
