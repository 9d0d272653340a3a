// The terminal device's modal message box: drawn over the screen, closed by Enter,
// Space or a click on its OK; what else comes meanwhile waits in the queue.
#include "platform/posix/terminal_device.h"

#include <curses.h>

#include <algorithm>
#include <cwchar>

#include "platform/posix/gbk_text.h"

namespace platform {

// Converts caption and text from GBK to wide characters, splits the text at each '\n' (empty text
// or a trailing newline gives an empty line), draws the box and returns its rectangle in console
// coordinates; it also sets ok_rect_, which message_box and ok_cell() read.
TerminalDevice::Rect TerminalDevice::draw_box(const std::string& caption, const std::string& text) {
    std::wstring cap = widen(gbk_to_utf8(caption));
    std::vector<std::wstring> body_lines;
    std::string t = gbk_to_utf8(text);
    size_t start = 0;
    for (;;) {
        size_t nl = t.find('\n', start);
        body_lines.push_back(widen(t.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // The inner width is the widest of the caption, the lines and 8, capped at COLS - 4 but never
    // under 8: with COLS 80 and a 100-column line, inner is 76 and bw 80.
    int inner = std::max(width_of(cap), 8);
    for (auto& l : body_lines) inner = std::max(inner, width_of(l));
    inner = std::min(inner, std::max(8, COLS - 4));
    // Six rows besides the text: top border, title, separator, a blank row, the OK row and the
    // bottom border.
    int bw = inner + 4, bh = static_cast<int>(body_lines.size()) + 6;
    // Centred over the drawn console window when there is one (shadow_w_ nonzero), else over the
    // terminal: COLS 100, shadow_w_ 94 and bw 30 give bx 32.
    int bx = std::max(0, (std::min(COLS, shadow_w_ ? shadow_w_ : COLS) - bw) / 2);
    int by = std::max(0, (std::min(LINES, shadow_h_ ? shadow_h_ : LINES) - bh) / 2);
    int body = pair_for(0xF0), title = pair_for(0x1F);
    auto row = [&](int y, wchar_t l, wchar_t fill, wchar_t r, int pair, unsigned bits) {
        put_wide(y, bx, l, A_NORMAL, body);
        for (int x = 1; x < bw - 1; ++x) put_wide(y, bx + x, fill, bits, pair);
        put_wide(y, bx + bw - 1, r, A_NORMAL, body);
    };
    // Text stops before a character would reach the column beside the right border, so a blank
    // column stays there; a character wcwidth rejects counts as one column.
    auto text_at = [&](int y, int x, const std::wstring& s, int pair, unsigned bits) {
        int limit = bx + bw - 2;
        for (wchar_t ch : s) {
            int cw = std::max(1, wcwidth(ch));
            if (x + cw > limit) break;
            put_wide(y, x, ch, bits, pair);
            x += cw;
        }
    };
    row(by, L'┌', L'─', L'┐', body, A_NORMAL);
    row(by + 1, L'│', L' ', L'│', title, A_BOLD);
    text_at(by + 1, bx + 2, cap, title, A_BOLD);
    row(by + 2, L'├', L'─', L'┤', body, A_NORMAL);
    for (size_t i = 0; i < body_lines.size(); ++i) {
        row(by + 3 + static_cast<int>(i), L'│', L' ', L'│', body, A_NORMAL);
        text_at(by + 3 + static_cast<int>(i), bx + 2, body_lines[i], body, A_NORMAL);
    }
    row(by + bh - 3, L'│', L' ', L'│', body, A_NORMAL);
    row(by + bh - 2, L'│', L' ', L'│', body, A_NORMAL);
    int okx = bx + (bw - 6) / 2;
    text_at(by + bh - 2, okx, L"[ OK ]", body, A_REVERSE);
    row(by + bh - 1, L'└', L'─', L'┘', body, A_NORMAL);
    curs_set(0);
    cursor_shown_ = false;
    refresh();
    const ConsoleState& c = console();
    // Offset by the window's top left into console coordinates, the space in which message_box
    // compares mouse positions.
    Rect r{bx + c.window.Left, by + c.window.Top, bw, bh};
    ok_rect_ = Rect{okx + c.window.Left, by + bh - 2 + c.window.Top, 6, 1};
    return r;
}

// The type is ignored and the result is always IDOK; box_open_ makes update_modes turn mouse
// reports on whatever the console's input mode.
int TerminalDevice::message_box(const char* text, const char* caption, UINT) {
    sync();
    box_open_ = true;
    update_modes();
    Rect box = draw_box(caption, text);
    bool pressed_on_ok = false, pressing_in_box = false, closed = false;
    WORD drop_up = 0;
    while (!closed) {
        // Records come straight from the decoder; each one the box does not use goes to queue_ in
        // its order, for read_input to give later.
        while (!decoder_.out.empty() && !closed) {
            INPUT_RECORD r = decoder_.out.take();
            if (r.EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
                if (k.bKeyDown && (k.wVirtualKeyCode == VK_RETURN || k.wVirtualKeyCode == VK_SPACE)) {
                    closed = true;
                    drop_up = k.wVirtualKeyCode;
                    continue;
                }
                queue_.push_back(r);
                continue;
            }
            if (r.EventType == MOUSE_EVENT) {
                const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
                int mx = m.dwMousePosition.X, my = m.dwMousePosition.Y;
                bool in_box = box.contains(mx, my);
                // A left press in the box starts a click; it closes the box only if both the press
                // and the next record with no button held (wheel turns aside) fall on OK.
                if (m.dwEventFlags == 0 && m.dwButtonState == FROM_LEFT_1ST_BUTTON_PRESSED && in_box) {
                    pressing_in_box = true;
                    pressed_on_ok = ok_rect_.contains(mx, my);
                    continue;
                }
                if (pressing_in_box) {
                    if (m.dwButtonState == 0 && !(m.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED))) {
                        pressing_in_box = false;
                        if (pressed_on_ok && ok_rect_.contains(mx, my)) closed = true;
                    }
                    continue;  // the click belongs to the box, not to the console
                }
                if (in_box) continue;
            }
            queue_.push_back(r);
        }
        if (closed) break;
        // take is false, so records stay in the decoder for this loop; after a resize the screen
        // was redrawn, so the box is drawn again and its rectangles recomputed.
        if (wait_step(-1, false)) box = draw_box(caption, text);
    }
    // The key that closed the box has its up record dropped if it is already next, so the console
    // sees no lone release.
    if (drop_up && !decoder_.out.empty()) {
        const INPUT_RECORD& r = decoder_.out.front();
        if (r.EventType == KEY_EVENT && !r.Event.KeyEvent.bKeyDown && r.Event.KeyEvent.wVirtualKeyCode == drop_up)
            decoder_.out.pop_front();
    }
    box_open_ = false;
    // full_ makes sync redraw every cell, wiping the box, and update_modes turns the mouse off
    // again if the console does not want it.
    full_ = true;
    sync();
    return IDOK;
}

}  // namespace platform
