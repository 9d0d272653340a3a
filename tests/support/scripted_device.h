// The scripted console device for tests, and what it lets a test see.
//
// Use (GoogleTest): derive the test fixture from test::ConsoleTest (console_test.h);
// each test then starts with a fresh 120x30 console, the toolkit's saved state
// forgotten, and a fresh scripted device in `dev`:
//
//     TEST_F(MyScene, Pays) {
//         dev.click(40, 8).type("123456789").click(60, 20);   // the script
//         EXPECT_THROW(scene_student_consume(), test::ScriptEnd); // runs until it is dry
//         auto f = dev.last_sleep();                 // the screen during Sleep(2000)
//         EXPECT_EQ(f.text(54, 20, 8), u8"交易成功");
//         EXPECT_EQ(dev.boxes.size(), 0u);
//     }
//
// Every wait records a Frame: each read of input (before the record is taken), each
// Sleep (ms recorded, no real pause), each MessageBoxA (caption and text recorded in
// UTF-8, answered IDOK at once); so does each platform::show_screen, without waiting.
// When the script is dry the next read throws ScriptEnd; platform::exit_process (so
// reset()) throws ProcessExit{status}. fail_call(name, nth) makes the nth call
// (1-based; 0: every call) of a console function answer FALSE; `call_log` holds every
// console call's name in the order made. platform::queue_interrupt() puts the interrupt
// record next, before what the script still holds.
// Screen readers (Snapshot): row(r), text(col, row, cells), attr(col, row), find(u8"..")
// decode GBK cells to UTF-8: a double-width character shows once, box glyphs one each.
// test::screen() is a snapshot of the console as it is now.
#ifndef TESTS_SUPPORT_SCRIPTED_DEVICE_H
#define TESTS_SUPPORT_SCRIPTED_DEVICE_H

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/console.h"
#include "platform/posix/term_input.h"

namespace test {

struct ScriptEnd {};
struct ProcessExit {
    int status;
};

// A copy of the screen buffer and its cursor.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<platform::Cell> cells;
    COORD cursor{0, 0};
    WORD attributes = 0;

    const platform::Cell& cell(int col, int row) const {
        return cells[static_cast<size_t>(row) * width + col];
    }
    // The row's text in UTF-8 (every cell, trailing blanks included).
    std::string row(int r) const;
    // The text of `count` cells from (col, row) on, in UTF-8.
    std::string text(int col, int row, int count) const;
    WORD attr(int col, int row) const { return cell(col, row).attr; }
    // The cell where a UTF-8 text first begins, searching row by row.
    std::optional<std::pair<int, int>> find(const std::string& utf8) const;
    // The whole screen, rows joined by '\n', trailing blanks cut (for failure output).
    std::string dump() const;
};

Snapshot screen();

struct Frame : Snapshot {
    enum Kind { read, sleep, message_box, show };
    Kind kind = read;
    DWORD ms = 0;           // the pause, for sleep
    std::string caption;    // UTF-8, for message_box
    std::string text;       // UTF-8, for message_box (it hides Snapshot::text: use shot())
    const Snapshot& shot() const { return *this; }
};

struct BoxRecord {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    UINT type = 0;
};

class ScriptedDevice : public platform::Device {
public:
    // The script. Each helper appends and answers the device, so calls chain.
    ScriptedDevice& record(const INPUT_RECORD& rec);
    ScriptedDevice& press(int col, int row, DWORD buttons = FROM_LEFT_1ST_BUTTON_PRESSED,
                          DWORD flags = 0);
    ScriptedDevice& release(int col, int row);
    ScriptedDevice& move(int col, int row, DWORD buttons = 0);
    ScriptedDevice& wheel(int col, int row, int delta = 120);
    ScriptedDevice& click(int col, int row);
    ScriptedDevice& click(int press_col, int press_row, int release_col, int release_row);
    ScriptedDevice& right_click(int col, int row);
    ScriptedDevice& key_down(WORD vk, DWORD ctrl_state = 0);
    ScriptedDevice& key_up(WORD vk, DWORD ctrl_state = 0);
    ScriptedDevice& key(WORD vk, DWORD ctrl_state = 0);
    // Each printable ASCII character as the US key that types it, Shift where needed.
    ScriptedDevice& type(const std::string& text, DWORD extra_ctrl_state = 0);
    // The records that a terminal's bytes give, decoded as the terminal device decodes
    // them, by one decoder for the whole script; cells of the console's window.
    ScriptedDevice& terminal(const std::string& bytes);
    // Runs `action` when the script reaches it (not a wait; no frame).
    ScriptedDevice& then(std::function<void()> action);
    // The interrupt record (Ctrl+C) in its place among the rest.
    ScriptedDevice& interrupt_key();

    ScriptedDevice& fail_call(const std::string& name, int nth = 0);
    int calls(const std::string& name) const;
    size_t pending() const { return script_.size(); }

    std::vector<Frame> frames;
    std::vector<BoxRecord> boxes;
    std::vector<DWORD> sleeps;
    std::vector<int> exits;
    std::vector<const char*> call_log;  // the names as the console calls give them

    // The frame of the last pause / last message box (fails the test if none).
    const Frame& last_sleep() const;
    const Frame& last_box() const;

    void read_input(INPUT_RECORD& rec) override;
    void sleep(DWORD ms) override;
    int message_box(const char* text, const char* caption, UINT type) override;
    void show() override;
    void interrupt() override;
    [[noreturn]] void exit_process(int status) override;
    bool fails(const char* call) override;

private:
    struct Item {
        INPUT_RECORD rec;
        std::function<void()> action;
    };
    Frame capture(Frame::Kind kind) const;

    std::deque<Item> script_;
    platform::InputDecoder terminal_;
    std::map<std::string, std::vector<int>> failing_;  // name -> nth calls (0: all)
    std::map<std::string, int> calls_;
};

}  // namespace test

#endif
