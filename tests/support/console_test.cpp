/*
 * Gives each console test a freshly reset console and a newly installed scripted device. It also
 * checks how the program ends when a console read fails.
 */
#include "support/console_test.h"

#include <iostream>
#include <memory>
#include <vector>

#include "console/win32-API.h"

namespace test {

namespace {
ScriptedDevice& fresh_device() {
    platform::reset_console();
    platform::install_console_stream();
    // Clears any error state that earlier output left on std::cout, so this test's output is not
    // dropped.
    std::cout.clear();
    forget_saved_console_state();
    return static_cast<ScriptedDevice&>(
        *platform::install_device(std::make_unique<ScriptedDevice>()));
}
}  // namespace

ConsoleTest::ConsoleTest() : dev(fresh_device()) {}

void ConsoleTest::expect_end_at_failed_read(int nth, const std::function<void()>& body) {
    dev.fail_call("ReadConsoleInputA", nth);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(body(), ProcessExit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "card manager: console input cannot be read\n");
    EXPECT_EQ(dev.exits, std::vector<int>{3});
    // The failing read is the nth call, and no later call is made.
    EXPECT_EQ(dev.calls("ReadConsoleInputA"), nth);
    const platform::ConsoleState& c = platform::console();
    EXPECT_EQ(c.input_mode, 0x1F7u);
    EXPECT_EQ(c.width, 120);
    EXPECT_EQ(c.height, 30);
    EXPECT_TRUE(c.cursor_info.bVisible);
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(c.attributes, 7);
}

}  // namespace test
