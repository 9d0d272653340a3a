// The terminal device: shows the console buffer on a terminal through ncursesw and
// turns the terminal's keys and mouse reports into console input records.
#ifndef PLATFORM_POSIX_TERMINAL_DEVICE_H
#define PLATFORM_POSIX_TERMINAL_DEVICE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/console.h"
#include "platform/posix/term_input.h"

struct screen;

namespace platform {

class TerminalDevice : public Device {
public:
    struct Options {
        FILE* out = stdout;
        FILE* in = stdin;
        int in_fd = 0;               // -1: no input but what feed() gives
        const char* term = nullptr;  // null: $TERM
        bool own_terminal = true;    // signal handlers, atexit, mouse and title reports
        int rows = 0, cols = 0;      // a fixed size in place of the terminal's
    };
    explicit TerminalDevice(const Options& o);
    ~TerminalDevice() override;

    void read_input(INPUT_RECORD& rec) override;
    void sleep(DWORD ms) override;
    int message_box(const char* text, const char* caption, UINT type) override;
    void show() override { sync(); }
    void interrupt() override;
    [[noreturn]] void exit_process(int status) override;

    // Brings the terminal up to date with the console buffer.
    void sync();
    // Input bytes as if the terminal had sent them.
    void feed(const std::string& bytes);
    // The console cell of the OK button of the last message box.
    COORD ok_cell() const { return COORD{static_cast<SHORT>(ok_rect_.x + 2), static_cast<SHORT>(ok_rect_.y)}; }
    // Gives the terminal back (safe to call more than once).
    void restore();

private:
    struct Rect {
        int x, y, w, h;
        bool contains(int cx, int cy) const { return cx >= x && cx < x + w && cy >= y && cy < y + h; }
    };
    // The life (terminal_device.cpp).
    [[noreturn]] void input_gone();
    // Runs the shutdown hook, gives the terminal back, says `why` (if any) and the hook's
    // line on standard error, and ends with `status`.
    [[noreturn]] void shut_down(int status, const char* why);

    // The renderer (terminal_render.cpp).
    void draw_cell(int x, int y, const ConsoleState& c);
    int pair_for(WORD attr);
    unsigned attr_bits(WORD attr);
    bool fits() const;
    void show_too_small();
    void update_modes();
    // Puts the character c at row y, column x with the attribute bits and colour pair.
    static void put_wide(int y, int x, wchar_t c, unsigned bits, int pair);
    // UTF-8 as wide characters; a byte that begins no character becomes '?'.
    static std::wstring widen(const std::string& utf8);
    // The columns the terminal gives s.
    static int width_of(const std::wstring& s);

    // The message box (terminal_box.cpp).
    Rect draw_box(const std::string& caption, const std::string& text);

    // The input wait (terminal_wait.cpp).
    // Waits up to timeout_ms (-1: forever) for input or a resize; false on timeout.
    bool pump(int timeout_ms);
    // Waits as pump does, and no longer than the decoder waits for the rest of what it
    // began; a pause of that whole length flushes it.
    void wait_input(int timeout_ms);
    // The one wait of read_input, sleep and message_box: waits as wait_input does, moves
    // the decoded records to the queue if `take`, and after a resize brings the terminal
    // up to date; true if it did (what was drawn over the screen must be drawn again).
    bool wait_step(int timeout_ms, bool take);
    void handle_resize();
    void take_decoded();

    Options opt_;
    ::screen* scr_ = nullptr;
    bool active_ = false;
    InputDecoder decoder_;
    RecordQueue queue_;
    std::vector<Cell> shadow_;
    int shadow_w_ = 0, shadow_h_ = 0;
    bool full_ = true;
    bool too_small_ = false;
    std::map<WORD, int> pairs_;
    int next_pair_ = 1;
    bool colours16_ = false;
    bool colours_ = false;
    std::string shown_title_;
    bool mouse_on_ = false;
    bool cursor_shown_ = true;
    bool resized_ = false;
    bool box_open_ = false;
    Rect ok_rect_{0, 0, 0, 0};
};

}  // namespace platform

#endif
