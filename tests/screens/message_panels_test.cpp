// The message panels that are given a name, a path or a reason from outside: what the
// user sees of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/win32-API.h"
#include "screens/FrontEnd.h"
#include "support/scene_test.h"

namespace {

// A folder's name as a hostile link might give it: each control byte shows as one "?",
// so none moves the cursor, blanks a cell or cuts the text after it.
const std::string kHostile = "data/ev\x1b[7m\tI\b\b\bL\x01/save.txt";
const std::string kShown = u8"data/ev?[7m?I???L?/save.txt";

class MessagePanels : public test::SceneTest {};

TEST_F(MessagePanels, ABoxShowsEachControlByteOfAPathAsOneQuestionMark) {
    struct Case {
        const char* panel;
        std::function<void()> show;
        std::string caption, text;
    };
    const std::vector<Case> cases = {
        {"failed export", [] { window_failed_export_save("无法创建新文件" + kHostile); },
         u8"导出失败", u8"存档导出失败：无法创建新文件" + kShown + u8"\n原存档未改动，请重试或选择“否”"},
        {"kept archive", [] { window_kept_old_save(kHostile, KeptBecause::not_loaded); },
         u8"存档已导出", u8"本次没有导入原存档，原存档已另存为" + kShown + u8"\n以后的导出不会覆盖它"},
        {"unreadable archive", [] { window_failed_read_save(0, kHostile); },
         u8"存档无法读取", u8"存档无法读取（" + kShown + u8"），没有导入任何同学！"},
        {"refused archive", [] { window_refused_read_save(kHostile); },
         u8"存档无法读取", u8"存档无法读取（" + kShown + u8"），没有导入任何同学！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        dev.boxes.clear();
        c.show();
        ASSERT_EQ(dev.boxes.size(), 1u);
        EXPECT_EQ(dev.boxes[0].caption, c.caption);
        EXPECT_EQ(dev.boxes[0].text.substr(0, c.text.size()), c.text);
    }
}

TEST_F(MessagePanels, AReportRowShowsEachControlByteOfAReasonAsOneQuestionMark) {
    go_to_x_y(0, 9);
    window_failed_import_file(kHostile);
    const test::Snapshot s = test::screen();
    EXPECT_EQ(test::trimmed_row(s, 9), u8"import.txt未能导入（" + kShown + u8"）");
    EXPECT_EQ(s.cursor.X, 0);
    EXPECT_EQ(s.cursor.Y, 10);
}

}  // namespace
