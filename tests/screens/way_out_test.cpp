// The ways out but "退出": the interrupt (Ctrl+C, Ctrl+Break) opens the exit confirmation
// wherever a scene has "退出"; the way-out hook writes the rescue file and gives the
// console back; the next start names the rescue files. On Windows, the console control
// handler called as the system calls it.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine_fixture.h"
#include "platform/console_api.h"
#include "platform/shutdown_hook.h"
#include "support/archive_reset.h"
#include "store/register_dirty.h"

namespace machine_test {
namespace {

bool is_sign_out(const test::Snapshot& s) { return s.text(38, 5, 17) == u8"真的要离开了吗QwQ"; }

// How many times the exit confirmation came on the screen.
int sign_out_reads(const test::ScriptedDevice& dev) {
    int n = 0;
    bool shown = false;
    for (const test::Frame& f : dev.frames) {
        n += !shown && is_sign_out(f);
        shown = is_sign_out(f);
    }
    return n;
}

std::vector<std::string> rescue_files() {
    std::vector<std::string> names;
    for (const std::string& n : test::list_folder("data"))
        if (n.find(".rescue") != std::string::npos) names.push_back(n);
    return names;
}

class WayOut : public MachineScene {
protected:
    WayOut() {
        test::forget_archive();
        mark_register_clean();
    }
    ~WayOut() override { platform::set_shutdown_hook(nullptr); }
};

// In a form, the active box lets go as for a click on "退出"; "按错了" gives the scene
// back with its texts. In a menu, the same; at the start question too.
TEST_F(WayOut, AnInterruptOpensTheExitConfirmationAndWrongButtonGivesTheSceneBack) {
    struct Case {
        const char* scene;
        std::function<void()> run;
        std::function<void()> before;  // the script up to the interrupt
        std::vector<std::pair<At, std::string>> kept;
    };
    const Case cases[] = {
        {"the payment form", scene_student_consume,
         [this] { type_into(kCardBox, "120200001"); type_into(kMoneyBox, "30"); },
         {{{32, 8}, "120200001 "}, {{32, 11}, "30 "}, {{5, 5}, u8"> 机器操作 > 学生消费"}}},
        {"the card machine menu", scene_machine_choice, [] {},
         {{{57, 8}, u8" 学生充值 "}, {{5, 5}, u8"> 机器操作"}}},
        {"the start question", scene_input, [] {}, {{{38, 8}, u8"是否导入已有存档？"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        dev.frames.clear();
        c.before();
        dev.interrupt_key();
        dev.then([this] { EXPECT_TRUE(is_sign_out(test::screen())); });
        click(kSignOutNo).type("9");  // typed after: no box is active
        EXPECT_THROW(c.run(), test::ScriptEnd);
        EXPECT_EQ(sign_out_reads(dev), 1);
        for (const auto& [at, text] : c.kept) EXPECT_TRUE(shows(last(), at, text));
        EXPECT_EQ(dev.pending(), 0u);
    }
    EXPECT_EQ(find(*root, 20200001), nullptr);
    EXPECT_FALSE(register_dirty());
}

// The interrupt comes in its order: a click begun before it is whole first, so the
// confirmation opens over the form that the click opened, and "按错了" gives that back.
TEST_F(WayOut, AnInterruptWhileTheButtonIsHeldActsAfterTheClick) {
    dev.press(kRecharge.x, kRecharge.y);
    dev.interrupt_key();
    dev.release(kRecharge.x, kRecharge.y);
    click(kSignOutNo);
    EXPECT_THROW(scene_machine_choice(), test::ScriptEnd);
    EXPECT_EQ(sign_out_reads(dev), 1);
    EXPECT_TRUE(shows(last(), 5, 5, u8"> 机器操作 > 学生充值"));
}

// At the export question and the farewell no confirmation opens again.
TEST_F(WayOut, AtTheExportQuestionAnInterruptDoesNothing) {
    ScratchDir dir;
    click(kSignOutYes);
    dev.interrupt_key();
    dev.interrupt_key();
    click(kNo);
    EXPECT_THROW(scene_sign_out(), test::ProcessExit);
    EXPECT_EQ(dev.exits, std::vector<int>{1});
    EXPECT_EQ(sign_out_reads(dev), 1);  // the first, before " 退出 "
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists("data/save.txt"));
}

TEST_F(WayOut, TheStartNamesTheRescueFilesBeforeTheStartQuestionAndLeavesThem) {
    ScratchDir dir;
    write_file("data/save.txt.20240101-120000.rescue", "a\n");
    write_file("data/save.txt.20240101-120000-2.rescue", "b\n");
    click(kNo);
    EXPECT_THROW(scene_welcome(), test::ScriptEnd);
    ASSERT_EQ(dev.boxes.size(), 1u);
    EXPECT_EQ(dev.boxes[0].caption, u8"发现救援文件");
    const std::string save = platform::save_path;
    EXPECT_EQ(dev.boxes[0].text,
              u8"上次运行没有经过“退出”结束，未导出的数据已写入救援文件。\n"
              u8"最新的救援文件：" + save + u8".20240101-120000-2.rescue\n"
              u8"救援文件共 2 个。\n"
              u8"如需载入：先将原有的 " + save + u8" 移到别处，\n"
              u8"再将救援文件改名为 " + save + u8"。");
    size_t box = 0, question = 0;
    for (size_t i = 0; i < dev.frames.size(); ++i) {
        if (dev.frames[i].kind == test::Frame::message_box && box == 0) box = i + 1;
        if (dev.frames[i].shot().text(38, 8, 18) == u8"是否导入已有存档？" && question == 0) question = i + 1;
    }
    EXPECT_NE(box, 0u);
    EXPECT_LT(box, question) << "the box comes before the start question";
    EXPECT_EQ(read_file("data/save.txt.20240101-120000.rescue"), "a\n");
    EXPECT_EQ(read_file("data/save.txt.20240101-120000-2.rescue"), "b\n");
}

// What the set-up found: a fresh console's state (test::ConsoleTest), then initialize().
void expect_console_given_back() {
    const platform::ConsoleState& c = platform::console();
    EXPECT_EQ(c.width, 120);
    EXPECT_EQ(c.height, 30);
    EXPECT_EQ(c.window.Right, 119);
    EXPECT_EQ(c.window.Bottom, 29);
    EXPECT_EQ(c.input_mode, 0x1F7u);
    EXPECT_EQ(c.font.dwFontSize.X, 8);
    EXPECT_EQ(c.font.dwFontSize.Y, 16);
    EXPECT_TRUE(c.cursor_info.bVisible);
    EXPECT_EQ(c.cursor_info.dwSize, 25u);
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(c.input_code_page, 437u);
    EXPECT_EQ(c.output_code_page, 437u);
    EXPECT_EQ(c.attributes, 7);
}

TEST_F(WayOut, TheHookWritesTheRescueThenGivesTheConsoleBack) {
    ScratchDir dir;
    EXPECT_EQ(rescue_at_shutdown(), "");  // nothing new: no file, no line
    EXPECT_TRUE(rescue_files().empty());
    card(20200001, {42});
    const std::string said = rescue_at_shutdown();
    const std::vector<std::string> files = rescue_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(said.find(files[0]), std::string::npos) << said;
    EXPECT_NE(read_file("data/" + files[0]).find("42.000000"), std::string::npos);
    expect_console_given_back();
}

#ifdef _WIN32
// The console control events as the system numbers them (the stand-in console of this
// test program keeps <windows.h> out).
constexpr unsigned long CTRL_C_EVENT = 0, CTRL_BREAK_EVENT = 1, CTRL_CLOSE_EVENT = 2;

// Ctrl+C and Ctrl+Break change nothing but the scene.
TEST_F(WayOut, TheControlHandlerTakesCtrlCAndCtrlBreakAsTheInterrupt) {
    ScratchDir dir;
    Node* node = card(20200001, {100});
    mark_register_clean();
    for (unsigned long event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        SCOPED_TRACE(event);
        dev.frames.clear();
        type_into(kCardBox, "120200001");
        dev.then([event] { EXPECT_TRUE(platform::console_control(event)); });
        dev.then([] { EXPECT_TRUE(is_sign_out(test::screen())); });
        click(kSignOutNo);
        EXPECT_THROW(scene_student_consume(), test::ScriptEnd);
        EXPECT_EQ(sign_out_reads(dev), 1);
        EXPECT_TRUE(shows(last(), 5, 5, u8"> 机器操作 > 学生消费"));
    }
    EXPECT_EQ(node->card.get_money(), 100);
    EXPECT_FALSE(register_dirty());
    EXPECT_TRUE(test::list_folder("data").empty());
}

// The system calls the handler on a thread of its own. While the main thread is inside an
// operation, a close waits about 4 s, then gives up and writes nothing; while it waits
// for a person, the handler writes the rescue at once and gives the console back.
TEST_F(WayOut, TheControlHandlerOnACloseWritesTheRescueOnlyWhileTheMainThreadWaits) {
    ScratchDir dir;
    platform::set_shutdown_hook(rescue_at_shutdown);
    card(20200001, {42});
    const auto close_on_its_thread = [] {
        bool answer = true;
        const auto t0 = std::chrono::steady_clock::now();
        std::thread([&answer] { answer = platform::console_control(CTRL_CLOSE_EVENT); }).join();
        EXPECT_FALSE(answer);  // the system's own handler then ends the process
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    const double gave_up_after = close_on_its_thread();
    EXPECT_GT(gave_up_after, 3.5);
    EXPECT_LT(gave_up_after, 4.9);
    EXPECT_TRUE(rescue_files().empty());
    platform::wait_begins();
    EXPECT_LT(close_on_its_thread(), 2.0);
    platform::wait_ends();
    const std::vector<std::string> files = rescue_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(read_file("data/" + files[0]).find("42.000000"), std::string::npos);
    expect_console_given_back();
}
#endif

}  // namespace
}  // namespace machine_test
