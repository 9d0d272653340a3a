// The scripted device: what it records at each wait, and how a script ends.
#include <gtest/gtest.h>

#include <iostream>

#include "console/win32-API.h"
#include "support/console_test.h"

namespace {

class Scripted : public test::ConsoleTest {};

TEST_F(Scripted, EveryWaitRecordsWhatTheScreenShowed) {
    go_to_x_y(3, 2);
    std::cout << "交易成功";
    Sleep(2000);
    go_to_x_y(3, 2);
    std::cout << "        ";
    MessageBoxA(nullptr, "请重新输入", "格式错误", MB_OK);
    dev.click(1, 1);
    INPUT_RECORD r;
    DWORD n;
    ReadConsoleInputA(hIn, &r, 1, &n);
    ASSERT_EQ(dev.frames.size(), 3u);
    EXPECT_EQ(dev.frames[0].kind, test::Frame::sleep);
    EXPECT_EQ(dev.frames[0].ms, 2000u);
    EXPECT_EQ(dev.frames[0].shot().text(3, 2, 8), u8"交易成功");
    EXPECT_EQ(dev.frames[1].kind, test::Frame::message_box);
    EXPECT_EQ(dev.frames[1].caption, u8"格式错误");
    EXPECT_EQ(dev.frames[1].text, u8"请重新输入");
    EXPECT_EQ(dev.frames[1].find(u8"交易成功"), std::nullopt);
    EXPECT_EQ(dev.frames[2].kind, test::Frame::read);
    EXPECT_EQ(dev.sleeps, std::vector<DWORD>{2000});
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].text, u8"请重新输入");
    EXPECT_EQ(&dev.last_sleep(), &dev.frames[0]);
}

// Showing the screen is no wait: it takes no script and no pause, but a test sees it.
TEST_F(Scripted, ShowingTheScreenRecordsAFrameAndWaitsForNothing) {
    dev.key('A');
    go_to_x_y(34, 16);
    std::cout << "1/3";
    platform::show_screen();
    ASSERT_EQ(dev.frames.size(), 1u);
    EXPECT_EQ(dev.frames[0].kind, test::Frame::show);
    EXPECT_EQ(dev.frames[0].shot().text(34, 16, 3), "1/3");
    EXPECT_TRUE(dev.sleeps.empty());
    EXPECT_EQ(dev.pending(), 2u);  // the key's down and up records
}

TEST_F(Scripted, ActionsRunWhereTheScriptReachesThemAndADryScriptEnds) {
    int seen_at = -1;
    dev.key('A').then([&] { seen_at = static_cast<int>(dev.frames.size()); }).key('B');
    INPUT_RECORD r;
    DWORD n;
    for (int i = 0; i < 4; ++i) ReadConsoleInputA(hIn, &r, 1, &n);
    EXPECT_EQ(seen_at, 2);
    EXPECT_EQ(r.Event.KeyEvent.wVirtualKeyCode, 'B');
    EXPECT_THROW(ReadConsoleInputA(hIn, &r, 1, &n), test::ScriptEnd);
    EXPECT_EQ(dev.frames.size(), 5u);  // the wait that found the script dry
}

TEST_F(Scripted, FailingCallsAreCountedByName) {
    dev.fail_call("SetConsoleTextAttribute", 2);
    EXPECT_TRUE(SetConsoleTextAttribute(hOut, 1));
    EXPECT_FALSE(SetConsoleTextAttribute(hOut, 2));
    EXPECT_TRUE(SetConsoleTextAttribute(hOut, 3));
    EXPECT_EQ(dev.calls("SetConsoleTextAttribute"), 3);
    EXPECT_EQ(platform::console().attributes, 3);
}

}  // namespace
