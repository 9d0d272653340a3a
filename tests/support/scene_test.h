// Fixture base and screen checks for the scene tests.
//
//     class MyScene : public test::SceneTest {};
//     TEST_F(MyScene, X) {
//         click(test::kBack);
//         EXPECT_THROW(scene_administrator_choice(), test::ScriptEnd);
//         EXPECT_TRUE(test::shows(last(), 5, 5, u8"> 管理员操作 "));
//     }
//
// Construction gives, beyond test::ConsoleTest, an empty register in `root`, no last click,
// and the program's 94-by-25 console (initialize()) with the frames of setting it up
// dropped. Destruction frees the register and leaves an empty one behind.
#ifndef TESTS_SUPPORT_SCENE_TEST_H
#define TESTS_SUPPORT_SCENE_TEST_H

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/console_test.h"
#include "support/scripted_device.h"

namespace test {

// A cell the user clicks: one inside a widget.
struct At {
    int x, y;
};
// The cells every scene shares: its "退出" or "注销" button, its "返回" button, and the
// two answers of the exit confirmation.
inline constexpr At kClose{85, 2};
inline constexpr At kBack{4, 2};
inline constexpr At kSignOutYes{44, 9};
inline constexpr At kSignOutNo{44, 13};

// The cells a UTF-8 text takes: two for each non-ASCII character but the box-drawing
// glyphs (U+2500 to U+257F), which take one, as on the console.
int cells_of(const std::string& utf8);

// The text of `count` cells (a Frame's own `text` is its message box's).
std::string cells(const Snapshot& s, int x, int y, int count);
// Whether a cell shows anything: not a blank, nor the second half of a wide glyph.
bool filled_cell(const Snapshot& s, int x, int y);
// Whether the cells from (x, y) on show the text; on failure, says what they show and
// dumps the screen.
::testing::AssertionResult shows(const Snapshot& s, int x, int y, const std::string& utf8);
::testing::AssertionResult shows(const Snapshot& s, At at, const std::string& utf8);
bool contains(const Snapshot& s, const std::string& utf8);
// A row with its trailing blanks cut.
std::string trimmed_row(const Snapshot& s, int r);
// The row from column x on, its trailing blanks cut.
std::string rest_of_row(const Snapshot& s, int x, int y);

class SceneTest : public ConsoleTest {
protected:
    SceneTest();
    ~SceneTest() override;

    ScriptedDevice& click(At at) { return dev.click(at.x, at.y); }
    ScriptedDevice& type_into(At box, const std::string& text) { return click(box).type(text); }
    // Snapshots the screen when the script reaches this point: after the records before
    // it were taken and acted on, at the scene's next wait.
    void snap(Snapshot& into);

    // The screen at the last wait (the read that found the script dry).
    const Frame& last() const { return dev.frames.back(); }
    // The pauses in order, and the screen at the first read after the nth of them.
    std::vector<const Frame*> pauses() const;
    const Frame& after_pause(size_t nth) const;
    // Whole-screen clears so far: each redraw starts with one.
    int clears() const { return dev.calls("FillConsoleOutputCharacterA"); }
};

}  // namespace test

#endif
