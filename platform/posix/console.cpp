// The console calls over our own screen buffer.
#include "platform/posix/console.h"
#include "platform/shutdown_hook.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <utility>

namespace platform {
namespace {

// The size a fresh console's buffer starts with; fresh also makes the window cover all of it.
const int kStartWidth = 120;
const int kStartHeight = 30;
// Mouse input, extended flags and quick edit on, as a fresh console has it.
const DWORD kStartInputMode = 0x1F7;

// Only the addresses of these two matter: output_handle and input_handle answer them, so the
// handles are distinct and never null.
int out_tag;
int in_tag;
UINT found_input_cp = 0;  // the console's code pages as the set-up found them; 0: not taken
UINT found_output_cp = 0;

// Resets every field to its default, then gives a blank 120x30 buffer whose window covers it, the
// starting modes, a Consolas font and a visible cursor.
void fresh(ConsoleState& c) {
    c = ConsoleState{};
    c.width = kStartWidth;
    c.height = kStartHeight;
    c.reset_cells(kStartWidth, kStartHeight,
                  std::vector<Cell>(static_cast<size_t>(kStartWidth) * kStartHeight));
    c.window = SMALL_RECT{0, 0, static_cast<SHORT>(c.width - 1), static_cast<SHORT>(c.height - 1)};
    c.input_mode = kStartInputMode;
    c.output_mode = 0x3;
    c.font.cbSize = sizeof(CONSOLE_FONT_INFOEX);
    c.font.nFont = 0;
    c.font.dwFontSize = COORD{8, 16};
    c.font.FontFamily = 54;
    c.font.FontWeight = 400;
    const wchar_t face[] = L"Consolas";
    // sizeof counts the terminating null, so it is copied too and FaceName ends the name.
    std::memcpy(c.font.FaceName, face, sizeof face);
    c.cursor_info = CONSOLE_CURSOR_INFO{25, TRUE};
}

// A function-local static, so the slot exists at its first use whatever the order of static
// initialisation; it stays null until device() or install_device fills it.
std::unique_ptr<Device>& device_slot() {
    static std::unique_ptr<Device> d;
    return d;
}

// With no device installed no call fails; an installed device decides, by the call's name, which
// console calls fail.
bool fails(const char* call) {
    Device* d = current_device();
    return d && d->fails(call);
}

bool in_buffer(const ConsoleState& c, COORD p) {
    return p.X >= 0 && p.Y >= 0 && p.X < c.width && p.Y < c.height;
}

// On the last row the cursor stays there and the buffer scrolls up one row, the new bottom row
// blank in the current attributes.
void new_line(ConsoleState& c) {
    c.cursor.X = 0;
    if (c.cursor.Y < c.height - 1)
        ++c.cursor.Y;
    else
        c.scroll_up(c.attributes);
}

// Blanks the other half of a double-width character that [x, x+n) cuts in two.
void break_wide_neighbours(Cell* row, int width, int x, int n) {
    if (row[x].kind == CellKind::wide_trail && x > 0) {
        Cell& lead = row[x - 1];
        lead.lead = ' ';
        lead.trail = 0;
        lead.kind = CellKind::single;
    }
    // For example, writing one cell at x = 5 over the first half of a wide character at 5-6 blanks
    // cell 6.
    int last = x + n - 1;
    if (row[last].kind == CellKind::wide_lead && last + 1 < width) {
        Cell& trail = row[last + 1];
        trail.lead = ' ';
        trail.trail = 0;
        trail.kind = CellKind::single;
    }
}

// Writes one character at the cursor in the current attributes and moves the cursor past it: two
// cells for a wide_lead, one for every other kind.
void put(ConsoleState& c, unsigned char lead, unsigned char trail, CellKind kind) {
    int w = kind == CellKind::wide_lead ? 2 : 1;
    // For example, with width 120 and the cursor at X = 119, a blank goes to 119, which wraps, and
    // the wide character starts at X = 0 of the next row.
    if (w == 2 && c.cursor.X == c.width - 1) {
        // No room for both halves: the character goes to the next row.
        put(c, ' ', 0, CellKind::single);
    }
    int x = c.cursor.X;
    Cell* row = &c.at(0, c.cursor.Y);  // a row is contiguous, wherever the ring starts
    break_wide_neighbours(row, c.width, x, w);
    Cell cell;
    cell.lead = lead;
    cell.trail = trail;
    cell.kind = kind;
    cell.attr = c.attributes;
    row[x] = cell;
    // The second cell copies the bytes and attributes, marked as the trail half.
    if (w == 2) {
        cell.kind = CellKind::wide_trail;
        row[x + 1] = cell;
    }
    c.cursor.X = static_cast<SHORT>(x + w);
    // Passing the right edge goes to the start of the next row, scrolling at the bottom.
    if (c.cursor.X >= c.width) new_line(c);
}

// A lead byte that makes no character shows as '?' in its own cell.
void end_pending_lead(ConsoleState& c) {
    if (c.pending_lead < 0) return;
    c.pending_lead = -1;
    put(c, '?', 0, CellKind::single);
}

// Feeds one byte through a one-byte state: a GBK lead byte waits in pending_lead until the next
// byte shows whether the two make a character.
void write_byte(ConsoleState& c, unsigned char b) {
    if (c.pending_lead >= 0) {
        unsigned char lead = static_cast<unsigned char>(c.pending_lead);
        // A pair that gbk_box_glyph accepts takes one cell as narrow_pair; every other character
        // takes two.
        if (gbk_character(lead, b)) {
            c.pending_lead = -1;
            put(c, lead, b, gbk_box_glyph(lead, b) ? CellKind::narrow_pair : CellKind::wide_lead);
            return;
        }
        // The lead shows as '?', and b is then handled afresh, so it may itself begin the next
        // character.
        end_pending_lead(c);
    }
    switch (b) {
    case '\n':
        new_line(c);
        return;
    case '\r':
        c.cursor.X = 0;
        return;
    // Backspace only moves the cursor; the cell keeps what it holds.
    case '\b':
        if (c.cursor.X > 0) --c.cursor.X;
        return;
    case '\a':
        return;
    case '\t':
        // At least one blank, then on to the next multiple of 8: from X = 3 blanks go to 3-7 and
        // the cursor stops at 8; from 8 it goes on to 16. A wrap sets X to 0, which ends the loop.
        do put(c, ' ', 0, CellKind::single);
        while (c.cursor.X % 8 != 0);
        return;
    default:
        break;
    }
    // A lead byte at the end of a write keeps waiting, across writes, until the next byte or a
    // cursor move.
    if (gbk_lead(b)) {
        c.pending_lead = b;
        return;
    }
    put(c, b < 0x80 ? b : '?', 0, CellKind::single);  // 0x80 and 0xFF begin no character
}

// Made on first use, so writes made during static initialisation already find a fresh buffer.
ConsoleState& state() {
    static ConsoleState* c = [] {
        auto* s = new ConsoleState;  // lives to the very end, past every static destructor
        fresh(*s);
        return s;
    }();
    return *c;
}

void put_text(ConsoleState& c, const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) write_byte(c, static_cast<unsigned char>(s[i]));
}

// std::cout's buffer. It holds text only until the next console call: console() puts
// it on the screen before anything moves the cursor, clears, pauses, waits or looks.
class ConsoleStreambuf : public std::streambuf {
public:
    // The whole 4096-byte array is the put area.
    ConsoleStreambuf() { setp(buf_, buf_ + sizeof buf_); }

    // Resets the put area before writing its bytes out; setp leaves the array's bytes as they are,
    // so put_text still reads them.
    void drain() {
        const size_t n = static_cast<size_t>(pptr() - pbase());
        if (n == 0) return;
        setp(buf_, buf_ + sizeof buf_);
        put_text(state(), buf_, n);
    }

protected:
    // Called when the put area is full or for eof: drains, then stores ch as the first byte of the
    // now empty area. For eof it stores nothing and answers not_eof, which the stream takes as
    // success.
    int_type overflow(int_type ch) override {
        drain();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    // std::cout.flush reaches here, so a flush puts the buffered text on the screen at once.
    int sync() override {
        drain();
        return 0;
    }

private:
    char buf_[4096];
};

// Never deleted, so std::cout still writes into it after every static destructor.
ConsoleStreambuf& stream_buffer() {
    static ConsoleStreambuf* buf = new ConsoleStreambuf;  // outlives every static destructor
    return *buf;
}

// Its constructor installs the stream buffer while this file's statics are initialised;
// GetStdHandle installs it too, for calls made earlier.
struct StreamInstaller {
    StreamInstaller() { install_console_stream(); }
} stream_installer;

}  // namespace

// Copies the cells out in screen order, top row first, through at(x, y), so the ring's rotation
// does not show.
std::vector<Cell> ConsoleState::cells() const {
    std::vector<Cell> out;
    out.reserve(ring_.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(at(x, y));
    return out;
}

// Expects width * height cells, row-major; top_ = 0 makes the first row the top one.
void ConsoleState::reset_cells(int width_, int height_, std::vector<Cell> cells_) {
    width = width_;
    height = height_;
    ring_ = std::move(cells_);
    top_ = 0;
}

// Rotates the ring instead of moving cells: the old top row becomes the bottom row and is blanked.
// For example, with height 30 and top_ at 29, top_ wraps to 0.
void ConsoleState::scroll_up(WORD blank_attr) {
    top_ = top_ + 1 == height ? 0 : top_ + 1;
    Cell blank;
    blank.attr = blank_attr;
    Cell* last = &at(0, height - 1);
    std::fill(last, last + width, blank);
}

// Drains std::cout's buffer first, so text written before lands on the screen before the caller
// reads or changes the state.
ConsoleState& console() {
    stream_buffer().drain();
    return state();
}

// Zeroing the saved pages keeps give_back_code_pages from restoring pages found before the reset.
void reset_console() {
    fresh(console());
    found_input_cp = found_output_cp = 0;
}

// Bypasses the stream buffer, but console() drains it first, so bytes reach the screen in the
// order written.
void write_console(const char* s, size_t n) { put_text(console(), s, n); }

void install_console_stream() {
    static std::ios_base::Init init;  // std::cout exists from here on
    if (std::cout.rdbuf() != &stream_buffer()) std::cout.rdbuf(&stream_buffer());
}

HANDLE output_handle() { return &out_tag; }
HANDLE input_handle() { return &in_tag; }

// Unlike device(), this makes no device: null until one exists.
Device* current_device() { return device_slot().get(); }

// Makes the terminal device on first need.
Device& device() {
    auto& d = device_slot();
    if (!d) d = make_terminal_device();
    return *d;
}

// Replaces the slot's device, destroying any earlier one.
Device* install_device(std::unique_ptr<Device> d) {
    device_slot() = std::move(d);
    return device_slot().get();
}

// Before any wait there is no device, and nobody to see the screen.
void show_screen() {
    // The flush puts buffered text into the buffer before the device shows it.
    std::cout.flush();
    if (Device* d = current_device()) d->show();
}

bool get_console_title(ConsoleTitle& title) {
    if (fails("GetConsoleTitle")) return false;
    title = console().title;
    return true;
}

// Goes through SetConsoleTitleA, so the device is told of the change.
bool set_console_title(const ConsoleTitle& title) { return SetConsoleTitleA(title.c_str()) != 0; }

// Records each page only when its read succeeds, and sets 936 only where one was recorded, so
// give_back_code_pages touches exactly the pages taken here.
void use_gbk_code_pages() {
    ConsoleState& c = console();
    found_input_cp = fails("GetConsoleCP") ? 0 : c.input_code_page;
    found_output_cp = fails("GetConsoleOutputCP") ? 0 : c.output_code_page;
    if (found_input_cp && !fails("SetConsoleCP")) c.input_code_page = 936;
    if (found_output_cp && !fails("SetConsoleOutputCP")) c.output_code_page = 936;
}

void give_back_code_pages() {
    ConsoleState& c = console();
    if (found_input_cp && !fails("SetConsoleCP")) c.input_code_page = found_input_cp;
    if (found_output_cp && !fails("SetConsoleOutputCP")) c.output_code_page = found_output_cp;
}

// Makes a device if none exists, so an interrupt always reaches one.
void queue_interrupt() { device().interrupt(); }

// The device may end the process itself; std::exit ends it if that call returns.
void exit_process(int status) {
    std::cout.flush();
    if (Device* d = current_device()) d->exit_process(status);
    std::exit(status);
}

}  // namespace platform

using platform::console;
using platform::ConsoleState;

// Installs the stream first, so output from code that runs before this file's statics still goes
// to the buffer. Any handle other than input or output is invalid.
HANDLE GetStdHandle(DWORD nStdHandle) {
    platform::install_console_stream();
    if (nStdHandle == STD_OUTPUT_HANDLE) return platform::output_handle();
    if (nStdHandle == STD_INPUT_HANDLE) return platform::input_handle();
    return INVALID_HANDLE_VALUE;
}

// Hands back one event per call, however many nLength allows; with nLength 0 it answers TRUE with
// none read.
BOOL ReadConsoleInputA(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead) {
    if (platform::fails("ReadConsoleInputA") || hConsoleInput != platform::input_handle() ||
        !lpBuffer || !lpNumberOfEventsRead)
        return FALSE;
    *lpNumberOfEventsRead = 0;
    if (nLength == 0) return TRUE;
    platform::device().read_input(*lpBuffer);
    *lpNumberOfEventsRead = 1;
    return TRUE;
}

BOOL GetConsoleMode(HANDLE h, DWORD* lpMode) {
    if (platform::fails("GetConsoleMode") || !lpMode) return FALSE;
    if (h == platform::input_handle())
        *lpMode = console().input_mode;
    else if (h == platform::output_handle())
        *lpMode = console().output_mode;
    else
        return FALSE;
    return TRUE;
}

BOOL SetConsoleMode(HANDLE h, DWORD dwMode) {
    if (platform::fails("SetConsoleMode")) return FALSE;
    if (h == platform::input_handle())
        console().input_mode = dwMode;
    else if (h == platform::output_handle())
        console().output_mode = dwMode;
    else
        return FALSE;
    return TRUE;
}

// The maximum window size is given as the whole buffer.
BOOL GetConsoleScreenBufferInfo(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (platform::fails("GetConsoleScreenBufferInfo") || h != platform::output_handle() || !info)
        return FALSE;
    const ConsoleState& c = console();
    info->dwSize = COORD{static_cast<SHORT>(c.width), static_cast<SHORT>(c.height)};
    info->dwCursorPosition = c.cursor;
    info->wAttributes = c.attributes;
    info->srWindow = c.window;
    info->dwMaximumWindowSize = info->dwSize;
    return TRUE;
}

// The window must lie inside the buffer, so a buffer smaller than the window is refused.
BOOL SetConsoleScreenBufferSize(HANDLE h, COORD dwSize) {
    if (platform::fails("SetConsoleScreenBufferSize") || h != platform::output_handle())
        return FALSE;
    ConsoleState& c = console();
    int win_w = c.window.Right - c.window.Left + 1, win_h = c.window.Bottom - c.window.Top + 1;
    // For example, with a 120x30 window a size of 100x30 is refused.
    if (dwSize.X < win_w || dwSize.Y < win_h || dwSize.X < 1 || dwSize.Y < 1) return FALSE;
    // The window must also fit where it stands, not just by its size: a window at rows 10-39 needs
    // a height of at least 40.
    if (c.window.Right >= dwSize.X || c.window.Bottom >= dwSize.Y) return FALSE;
    // The overlap of the old and new buffers is copied at the same coordinates; new cells start
    // blank.
    std::vector<platform::Cell> cells(static_cast<size_t>(dwSize.X) * dwSize.Y);
    for (int y = 0; y < dwSize.Y && y < c.height; ++y)
        for (int x = 0; x < dwSize.X && x < c.width; ++x) cells[static_cast<size_t>(y) * dwSize.X + x] = c.at(x, y);
    if (dwSize.X < c.width) {
        // A double-width character cut at the new right edge loses its first half too.
        for (int y = 0; y < dwSize.Y; ++y) {
            platform::Cell& last = cells[static_cast<size_t>(y) * dwSize.X + dwSize.X - 1];
            if (last.kind == platform::CellKind::wide_lead) {
                last.lead = ' ';
                last.trail = 0;
                last.kind = platform::CellKind::single;
            }
        }
    }
    c.reset_cells(dwSize.X, dwSize.Y, std::move(cells));
    // The cursor is clamped into the smaller buffer.
    if (c.cursor.X >= c.width) c.cursor.X = static_cast<SHORT>(c.width - 1);
    if (c.cursor.Y >= c.height) c.cursor.Y = static_cast<SHORT>(c.height - 1);
    return TRUE;
}

BOOL SetConsoleWindowInfo(HANDLE h, BOOL bAbsolute, const SMALL_RECT* rect) {
    if (platform::fails("SetConsoleWindowInfo") || h != platform::output_handle() || !rect)
        return FALSE;
    ConsoleState& c = console();
    SMALL_RECT r = *rect;
    if (!bAbsolute) {
        // A relative rect moves each side by its own amount: window {0,0,119,29} with {0,1,0,1}
        // becomes {0,1,119,30}, refused in a 30-row buffer.
        r.Left = static_cast<SHORT>(r.Left + c.window.Left);
        r.Top = static_cast<SHORT>(r.Top + c.window.Top);
        r.Right = static_cast<SHORT>(r.Right + c.window.Right);
        r.Bottom = static_cast<SHORT>(r.Bottom + c.window.Bottom);
    }
    if (r.Left < 0 || r.Top < 0 || r.Right < r.Left || r.Bottom < r.Top || r.Right >= c.width ||
        r.Bottom >= c.height)
        return FALSE;
    c.window = r;
    return TRUE;
}

BOOL SetConsoleTitleA(LPCSTR lpConsoleTitle) {
    if (platform::fails("SetConsoleTitleA") || !lpConsoleTitle) return FALSE;
    console().title = lpConsoleTitle;
    // Lets the device show the new title.
    platform::device().title_changed();
    return TRUE;
}

BOOL GetCurrentConsoleFontEx(HANDLE h, BOOL, CONSOLE_FONT_INFOEX* font) {
    // cbSize must equal the structure's size, or the call fails.
    if (platform::fails("GetCurrentConsoleFontEx") || h != platform::output_handle() || !font ||
        font->cbSize != sizeof(CONSOLE_FONT_INFOEX))
        return FALSE;
    *font = console().font;
    return TRUE;
}

BOOL SetCurrentConsoleFontEx(HANDLE h, BOOL, CONSOLE_FONT_INFOEX* font) {
    if (platform::fails("SetCurrentConsoleFontEx") || h != platform::output_handle() || !font ||
        font->cbSize != sizeof(CONSOLE_FONT_INFOEX))
        return FALSE;
    console().font = *font;
    return TRUE;
}

BOOL SetConsoleTextAttribute(HANDLE h, WORD wAttributes) {
    if (platform::fails("SetConsoleTextAttribute") || h != platform::output_handle()) return FALSE;
    console().attributes = wAttributes;
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE h, COORD pos) {
    if (platform::fails("SetConsoleCursorPosition") || h != platform::output_handle()) return FALSE;
    ConsoleState& c = console();
    // Text after the move starts clean: no byte before it waits for a trail byte.
    platform::end_pending_lead(c);
    if (!platform::in_buffer(c, pos)) return FALSE;
    c.cursor = pos;
    return TRUE;
}

BOOL GetConsoleCursorInfo(HANDLE h, CONSOLE_CURSOR_INFO* info) {
    if (platform::fails("GetConsoleCursorInfo") || h != platform::output_handle() || !info)
        return FALSE;
    *info = console().cursor_info;
    return TRUE;
}

BOOL SetConsoleCursorInfo(HANDLE h, const CONSOLE_CURSOR_INFO* info) {
    // The cursor's size is a percentage of the cell, from 1 to 100.
    if (platform::fails("SetConsoleCursorInfo") || h != platform::output_handle() || !info ||
        info->dwSize < 1 || info->dwSize > 100)
        return FALSE;
    console().cursor_info = *info;
    return TRUE;
}

BOOL FillConsoleOutputCharacterA(HANDLE h, CHAR cCharacter, DWORD nLength, COORD at,
                                 DWORD* written) {
    // Zeroed first, so the caller sees no cells written on every failure that leaves a count.
    if (written) *written = 0;
    if (platform::fails("FillConsoleOutputCharacterA") || h != platform::output_handle() || !written)
        return FALSE;
    ConsoleState& c = console();
    if (!platform::in_buffer(c, at)) return FALSE;
    // Runs are counted in cells in screen order: (5, 2) in a 120-wide buffer starts at 245. A run
    // goes on across row ends and stops at the end of the buffer.
    size_t start = static_cast<size_t>(at.Y) * c.width + at.X;
    size_t n = std::min<size_t>(nLength, c.cell_count() - start);
    if (n == 0) return TRUE;
    // Double-width characters cut by either end of the run lose their other half.
    if (c.at(start).kind == platform::CellKind::wide_trail && start > 0) {
        c.at(start - 1).lead = ' ';
        c.at(start - 1).kind = platform::CellKind::single;
        c.at(start - 1).trail = 0;
    }
    size_t end = start + n;
    if (c.at(end - 1).kind == platform::CellKind::wide_lead && end < c.cell_count()) {
        c.at(end).lead = ' ';
        c.at(end).kind = platform::CellKind::single;
        c.at(end).trail = 0;
    }
    for (size_t i = start; i < end; ++i) {
        c.at(i).lead = static_cast<unsigned char>(cCharacter);
        c.at(i).trail = 0;
        c.at(i).kind = platform::CellKind::single;
    }
    *written = static_cast<DWORD>(n);
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE h, WORD wAttribute, DWORD nLength, COORD at,
                                DWORD* written) {
    if (written) *written = 0;
    if (platform::fails("FillConsoleOutputAttribute") || h != platform::output_handle() || !written)
        return FALSE;
    ConsoleState& c = console();
    if (!platform::in_buffer(c, at)) return FALSE;
    size_t start = static_cast<size_t>(at.Y) * c.width + at.X;
    size_t n = std::min<size_t>(nLength, c.cell_count() - start);
    // Only attributes change; the characters and their kinds stay.
    for (size_t i = start; i < start + n; ++i) c.at(i).attr = wAttribute;
    *written = static_cast<DWORD>(n);
    return TRUE;
}

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    // The flush shows pending text before the box; a null text becomes empty and a null caption
    // "Error".
    std::cout.flush();
    return platform::device().message_box(lpText ? lpText : "", lpCaption ? lpCaption : "Error",
                                          uType);
}

// The device decides how the wait is spent.
void Sleep(DWORD dwMilliseconds) { platform::device().sleep(dwMilliseconds); }

#ifndef _WIN32
// The POSIX access call, taking the same mode bits.
int _access(const char* path, int mode) { return access(path, mode); }
#endif
