// The terminal device's renderer: draws the console buffer's window on the terminal
// through ncursesw, only the cells that changed, with the title and the mouse reports.
#include "platform/posix/terminal_device.h"

#include <curses.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/posix/gbk_text.h"
#include "platform/posix/terminal_signals.h"

namespace platform {

namespace {

// A prefix match of $TERM against terminals that take the OSC 2 title; a null name takes none.
bool takes_title(const char* term) {
    if (!term) return false;
    for (const char* prefix : {"xterm", "rxvt", "tmux", "screen", "alacritty", "kitty", "foot", "vte",
                               "gnome", "konsole", "st-", "wezterm"})
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

}  // namespace

// A byte that is invalid or begins an unfinished character becomes '?', is skipped alone and
// resets the shift state: "a\xFFb" gives L"a?b". A NUL still advances one byte.
std::wstring TerminalDevice::widen(const std::string& utf8) {
    std::wstring w;
    std::mbstate_t st{};
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
        wchar_t c;
        size_t n = std::mbrtowc(&c, p, static_cast<size_t>(end - p), &st);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            w += L'?';
            ++p;
            st = std::mbstate_t{};
            continue;
        }
        if (n == 0) n = 1;
        w += c;
        p += n;
    }
    return w;
}

int TerminalDevice::width_of(const std::wstring& s) {
    int n = 0;
    for (wchar_t c : s) n += std::max(0, wcwidth(c));
    return n;
}

// One pair per foreground and background byte, cached; pair 0, the default colours, without
// colours, and also once COLOR_PAIRS or the short range runs out, cached so no new pair is tried
// for that byte.
int TerminalDevice::pair_for(WORD attr) {
    if (!colours_) return 0;
    WORD key = attr & 0xFF;
    auto it = pairs_.find(key);
    if (it != pairs_.end()) return it->second;
    // Console colour bits are blue 1, green 2, red 4; the terminal's red 1, green 2, blue 4.
    auto term_colour = [this](int c) {
        int base = ((c & 4) ? 1 : 0) | (c & 2) | ((c & 1) ? 4 : 0);
        return colours16_ && (c & 8) ? base + 8 : base;
    };
    int pair = 0;
    if (next_pair_ < COLOR_PAIRS && next_pair_ < 32767) {
        pair = next_pair_++;
        init_pair(static_cast<short>(pair), static_cast<short>(term_colour(attr & 0xF)),
                  static_cast<short>(term_colour((attr >> 4) & 0xF)));
    }
    pairs_.emplace(key, pair);
    return pair;
}

// With eight colours a bright foreground is drawn bold; with no colours, a foreground with red and
// no blue (red or yellow) is bold and underlined.
unsigned TerminalDevice::attr_bits(WORD attr) {
    unsigned bits = A_NORMAL;
    if (colours_) {
        if (!colours16_ && (attr & FOREGROUND_INTENSITY)) bits |= A_BOLD;
    } else if ((attr & FOREGROUND_RED) && !(attr & FOREGROUND_BLUE)) {
        bits |= A_BOLD | A_UNDERLINE;  // red text stands out without colours
    }
    return bits;
}

void TerminalDevice::put_wide(int y, int x, wchar_t c, unsigned bits, int pair) {
    cchar_t cc;
    wchar_t ws[2] = {c, 0};
    setcchar(&cc, ws, bits, static_cast<short>(pair), nullptr);
    mvadd_wch(y, x, &cc);
}

// x and y are window-relative; the cell is read at the window's offset in the console.
void TerminalDevice::draw_cell(int x, int y, const ConsoleState& c) {
    const Cell& cell = c.at(c.window.Left + x, c.window.Top + y);
    unsigned bits = attr_bits(cell.attr);
    int pair = pair_for(cell.attr);
    wchar_t wc = cell_char(cell);
    switch (cell.kind) {
    case CellKind::single:
        // Only printable ASCII is drawn; anything else in a single cell is a space.
        put_wide(y, x, (wc >= 0x20 && wc < 0x7F) ? wc : L' ', bits, pair);
        return;
    case CellKind::wide_trail:
        put_wide(y, x, L' ', bits, pair);  // its first half lies outside the window
        return;
    case CellKind::narrow_pair:
        // Drawn only if the terminal gives it one column, else '+', so the columns stay aligned.
        put_wide(y, x, wcwidth(wc) == 1 ? wc : L'+', bits, pair);
        return;
    case CellKind::wide_lead: {
        int w = c.window.Right - c.window.Left + 1;
        int tw = wcwidth(wc);
        // In the window's last column there is no room for the second half: a blank.
        if (x + 1 >= w) {
            put_wide(y, x, L' ', bits, pair);
            return;
        }
        // The terminal fills both columns itself; sync skips the trail cell.
        if (tw == 2) {
            put_wide(y, x, wc, bits, pair);
            return;
        }
        // The terminal draws it one column wide: a blank keeps the columns in place.
        put_wide(y, x, tw == 1 ? wc : L'?', bits, pair);
        const Cell& trail = c.at(c.window.Left + x + 1, c.window.Top + y);
        put_wide(y, x + 1, L' ', attr_bits(trail.attr), pair_for(trail.attr));
        return;
    }
    }
}

bool TerminalDevice::fits() const {
    const ConsoleState& c = console();
    return COLS >= c.window.Right - c.window.Left + 1 && LINES >= c.window.Bottom - c.window.Top + 1;
}

// Two lines, Chinese then English, from row LINES / 2 - 1 (rows 11 and 12 of 24), each cut where
// the next character would pass COLS.
void TerminalDevice::show_too_small() {
    const ConsoleState& c = console();
    int w = c.window.Right - c.window.Left + 1, h = c.window.Bottom - c.window.Top + 1;
    erase();
    char cn[160], en[160];
    std::snprintf(cn, sizeof cn, u8"终端窗口太小（%dx%d），请放大到至少 %dx%d", COLS, LINES, w, h);
    std::snprintf(en, sizeof en, "The terminal is %dx%d: please make it at least %dx%d", COLS, LINES, w, h);
    int y = std::max(0, LINES / 2 - 1);
    for (const char* text : {cn, en}) {
        int x = 0;
        for (wchar_t ch : widen(text)) {
            int cw = std::max(1, wcwidth(ch));
            if (x + cw > COLS) break;
            put_wide(y, x, ch, A_BOLD, 0);
            x += cw;
        }
        ++y;
    }
    curs_set(0);
    cursor_shown_ = false;
    refresh();
}

// Writes only what changed. shown_title_ follows the console's title even when the terminal takes
// no title, so no write is retried.
void TerminalDevice::update_modes() {
    if (!opt_.own_terminal) return;
    const ConsoleState& c = console();
    bool changed = false;
    if (c.title != shown_title_) {
        shown_title_ = c.title;
        const char* term = opt_.term ? opt_.term : std::getenv("TERM");
        if (takes_title(term)) {
            std::fprintf(opt_.out, "\033]2;%s\007", gbk_to_utf8(c.title).c_str());
            changed = true;
        }
    }
    // Quick edit leaves the mouse to the terminal's own selection, as the console does.
    bool want = box_open_ || ((c.input_mode & ENABLE_MOUSE_INPUT) &&
                              !((c.input_mode & ENABLE_EXTENDED_FLAGS) && (c.input_mode & ENABLE_QUICK_EDIT_MODE)));
    if (want != mouse_on_) {
        mouse_on_ = want;
        // Recorded so the Ctrl+Z handler can switch reports on again after a stop.
        note_mouse_reports(want);
        std::fputs(want ? kMouseOn : kMouseOff, opt_.out);
        changed = true;
    }
    if (changed) std::fflush(opt_.out);
}

void TerminalDevice::sync() {
    if (!active_) return;
    set_term(scr_);
    const ConsoleState& c = console();
    // Set first, so mouse reports are judged against the window about to be shown.
    decoder_.window = c.window;
    int w = c.window.Right - c.window.Left + 1, h = c.window.Bottom - c.window.Top + 1;
    // Too small: the message is drawn once, and full_ stays set so the first sync that fits
    // redraws every cell.
    if (!fits()) {
        if (!too_small_) {
            too_small_ = true;
            show_too_small();
        }
        full_ = true;
        update_modes();
        return;
    }
    if (too_small_) {
        too_small_ = false;
        erase();
        full_ = true;
    }
    // A new window size resizes the shadow, the copy of what the terminal shows, and redraws
    // everything.
    if (shadow_w_ != w || shadow_h_ != h) {
        shadow_.assign(static_cast<size_t>(w) * h, Cell{});
        shadow_w_ = w;
        shadow_h_ = h;
        full_ = true;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            const Cell& cell = c.at(c.window.Left + x, c.window.Top + y);
            Cell& seen = shadow_[static_cast<size_t>(y) * w + x];
            // A wide lead spans two cells unless it is in the last column; it is redrawn if either
            // changed, both shadow cells take the new values, and x steps past the trail.
            int span = (cell.kind == CellKind::wide_lead && x + 1 < w) ? 2 : 1;
            bool changed = full_ || cell != seen;
            if (span == 2) changed = changed || c.at(c.window.Left + x + 1, c.window.Top + y) != shadow_[static_cast<size_t>(y) * w + x + 1];
            if (changed) {
                draw_cell(x, y, c);
                for (int i = 0; i < span; ++i)
                    shadow_[static_cast<size_t>(y) * w + x + i] = c.at(c.window.Left + x + i, c.window.Top + y);
            }
            x += span;
        }
    }
    full_ = false;
    // The cursor shows only if the console marks it visible and it lies inside the window;
    // curs_set is called only on a change, and move comes last so refresh leaves it at the console
    // cursor.
    int cx = c.cursor.X - c.window.Left, cy = c.cursor.Y - c.window.Top;
    bool show = c.cursor_info.bVisible && cx >= 0 && cy >= 0 && cx < w && cy < h;
    if (show != cursor_shown_) {
        curs_set(show ? 1 : 0);
        cursor_shown_ = show;
    }
    if (show) move(cy, cx);
    refresh();
    update_modes();
}

}  // namespace platform
