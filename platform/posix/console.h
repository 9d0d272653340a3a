// Our stand-in for the Windows console: the screen buffer behind the console calls,
// and the device through which a person (or a test script) sees it and answers it.
#ifndef PLATFORM_POSIX_CONSOLE_H
#define PLATFORM_POSIX_CONSOLE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_api.h"
#include "platform/gbk.h"

namespace platform {

// How a cell came to hold its character. GBK double-byte characters take two cells
// (lead, then trail), except the box-drawing glyphs, which take one.
enum class CellKind : unsigned char { single, wide_lead, wide_trail, narrow_pair };

struct Cell {
    unsigned char lead = ' ';   // the byte of a single cell, or the GBK lead byte
    unsigned char trail = 0;    // the GBK trail byte of a double-byte character
    CellKind kind = CellKind::single;
    WORD attr = 7;

    bool operator==(const Cell& o) const {
        return lead == o.lead && trail == o.trail && kind == o.kind && attr == o.attr;
    }
    bool operator!=(const Cell& o) const { return !(*this == o); }
};

struct ConsoleState {
    int width = 0;
    int height = 0;
    COORD cursor{0, 0};
    WORD attributes = 7;
    SMALL_RECT window{0, 0, 0, 0};
    std::string title;  // GBK
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    CONSOLE_FONT_INFOEX font{};
    CONSOLE_CURSOR_INFO cursor_info{};
    UINT input_code_page = 437, output_code_page = 437;
        int pending_lead = -1;  // a GBK lead byte waiting for its trail byte, until a cursor move

    Cell& at(int x, int y) { return ring_[index(x, y)]; }
    const Cell& at(int x, int y) const { return ring_[index(x, y)]; }
    // The i-th cell counted row by row from the top left.
    Cell& at(size_t i) { return at(static_cast<int>(i % width), static_cast<int>(i / width)); }
    size_t cell_count() const { return ring_.size(); }
    // A copy of every cell, row by row.
    std::vector<Cell> cells() const;
    // Takes these cells, row by row, as a buffer of width by height.
    void reset_cells(int width_, int height_, std::vector<Cell> cells_);
    // Every row moves up one; the last row becomes blanks in the attribute given.
    void scroll_up(WORD blank_attr);

private:
    // The rows form a ring starting at row top_, so a scroll moves no cell.
    size_t index(int x, int y) const {
        int row = y + top_;
        if (row >= height) row -= height;
        return static_cast<size_t>(row) * width + x;
    }
    std::vector<Cell> ring_;
    int top_ = 0;
};

// The tab-drawing block (┏━┓┃┗┛ among them) is laid out one column per glyph.
inline bool gbk_box_glyph(unsigned char lead, unsigned char trail) {
    return lead == 0xA9 && trail >= 0xA4 && trail <= 0xEF;
}

// The console as the program sees it. Starts as a fresh console would (120 by 30).
// Whatever std::cout holds is put on the screen first, so every console call, and
// every look at the screen, comes after the text written before it.
ConsoleState& console();
// Back to the state at process start (tests start each case from it).
void reset_console();
// Text written to the console at the cursor, in the current attribute.
void write_console(const char* s, size_t n);
// Makes std::cout write into the console (done before main; safe to call again).
void install_console_stream();

HANDLE output_handle();
HANDLE input_handle();

// What stands behind the buffer: the terminal, or a test script.
class Device {
public:
    virtual ~Device() = default;
    // Blocks until one input record is there.
    virtual void read_input(INPUT_RECORD& rec) = 0;
    virtual void sleep(DWORD ms) = 0;
    virtual int message_box(const char* text, const char* caption, UINT type) = 0;
    virtual void title_changed() {}
    // Shows the buffer as it is, without waiting for anything.
    virtual void show() {}
    // Puts the interrupt record among the input, after what has come in already.
    virtual void interrupt() {}
    [[noreturn]] virtual void exit_process(int status) = 0;
    // Whether the named console call is to fail this time (tests only).
    virtual bool fails(const char* /*call*/) { return false; }
};

// The device in use; the first call that needs one picks the terminal device.
Device& device();
// The device in use, or null when none has been picked yet.
Device* current_device();
// Puts a device in place (the previous one is destroyed); answers the new one.
Device* install_device(std::unique_ptr<Device> d);

std::unique_ptr<Device> make_terminal_device();

}  // namespace platform

#endif
