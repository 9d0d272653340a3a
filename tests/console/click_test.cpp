// Reading whole left-button clicks: what press and release take and what they drop.
#include <gtest/gtest.h>

#include "console/win32-API.h"
#include "support/console_test.h"

namespace {

class Clicks : public test::ConsoleTest {};

TEST_F(Clicks, PressThenReleaseGiveTheirOwnCells) {
    dev.press(10, 5).move(11, 5, FROM_LEFT_1ST_BUTTON_PRESSED).move(12, 6, FROM_LEFT_1ST_BUTTON_PRESSED)
        .release(13, 7);
    ClickCoord c = have_a_click();
    EXPECT_EQ(c.pressCoord.X, 10);
    EXPECT_EQ(c.pressCoord.Y, 5);
    EXPECT_EQ(c.releaseCoord.X, 13);
    EXPECT_EQ(c.releaseCoord.Y, 7);
    EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(Clicks, PressDropsEverythingButTheLeftButtonAlone) {
    dev.right_click(1, 1)                                                   // right button
        .press(2, 2, FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED)  // state 3
        .press(3, 3, FROM_LEFT_2ND_BUTTON_PRESSED)                          // middle
        .wheel(4, 4, 120)
        .wheel(4, 4, -120)
        .type("ab")
        .key(VK_RETURN)
        .move(5, 5, 0)
        .release(6, 6)
        .press(7, 8, FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK)  // a double click counts
        .release(7, 8);
    ClickCoord c = have_a_click();
    EXPECT_EQ(c.pressCoord.X, 7);
    EXPECT_EQ(c.pressCoord.Y, 8);
    EXPECT_EQ(c.releaseCoord.X, 7);
    EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(Clicks, ReleaseWaitsForAMouseRecordWithNoButton) {
    dev.type("x")
        .wheel(9, 9, 120)
        .move(20, 3, FROM_LEFT_1ST_BUTTON_PRESSED)
        .press(21, 3, RIGHTMOST_BUTTON_PRESSED)
        .move(30, 4, 0)  // a plain move ends it
        .release(31, 4);
    COORD r = release();
    EXPECT_EQ(r.X, 30);
    EXPECT_EQ(r.Y, 4);
    EXPECT_EQ(dev.pending(), 1u);
}

TEST_F(Clicks, ADoubleClickIsTwoWholeClicks) {
    dev.click(4, 4).press(4, 4, FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK).release(4, 4);
    have_a_click();
    ClickCoord second = have_a_click();
    EXPECT_EQ(second.pressCoord.X, 4);
    EXPECT_EQ(dev.pending(), 0u);
}

// A failed read would fail again (standard input is no console, or it is gone): the
// program ends at once, with the console given back, instead of spinning.
TEST_F(Clicks, AFailedReadEndsTheProgramWithTheConsoleGivenBack) {
    initialize();
    dev.press(3, 2).release(3, 2);
    expect_end_at_failed_read(2, [] { have_a_click(); });
}

TEST_F(Clicks, EveryReadGoesThroughTheConsoleRecord) {
    dev.press(3, 2);
    press();
    EXPECT_EQ(inRec.EventType, MOUSE_EVENT);
    EXPECT_EQ(cNumRead, 1u);
    EXPECT_THROW(release(), test::ScriptEnd);
}

}  // namespace
