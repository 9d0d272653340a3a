// Fixture base for every test that draws on the console or reads its input.
//
//     class MyTest : public test::ConsoleTest {};
//     TEST_F(MyTest, X) { dev.click(3, 2); ... }
//
// Construction gives each test a fresh console (as at process start, 120 by 30, attribute 7,
// input mode 0x1F7), the toolkit's saved state (OldMode, OldFont, ...) forgotten, and a
// fresh test::ScriptedDevice as `dev` (see scripted_device.h). It does not touch the
// scenes' globals (click_position, root): test::SceneTest (scene_test.h) resets those.
#ifndef TESTS_SUPPORT_CONSOLE_TEST_H
#define TESTS_SUPPORT_CONSOLE_TEST_H

#include <gtest/gtest.h>

#include <functional>

#include "support/scripted_device.h"

namespace test {

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest();

    // Makes the nth console read fail and runs `body`, which must end the program right
    // there: status 3, its message on standard error, no read after it, and the console
    // given back (the input mode, size, cursor and title found at start, the exit colour).
    void expect_end_at_failed_read(int nth, const std::function<void()>& body);

    ScriptedDevice& dev;
};

}  // namespace test

#endif
