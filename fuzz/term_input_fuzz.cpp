// The terminal's input decoder on any bytes, cut into pieces anywhere. It must give
// only key and mouse records, each mouse record on a cell of the console's window, the
// same records however the bytes are cut; no button held that its records never
// showed; and whatever came before, after a pause and the releases of the three
// buttons, a left press and release must be a left click.
//
// The input: a byte that picks the window, a count of cuts, that many piece lengths,
// then the terminal's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/term_input.h"

namespace {

// The program's own window, a single cell, one scrolled down the buffer, one at the
// buffer's far end, and the largest a console can have.
const SMALL_RECT kWindows[] = {
    {0, 0, 93, 24}, {0, 0, 0, 0}, {10, 5, 103, 29}, {32673, 32742, 32766, 32766}, {0, 0, 32766, 32766},
};

void check(bool holds) {
    if (!holds) std::abort();
}

bool same(const INPUT_RECORD& a, const INPUT_RECORD& b) {
    if (a.EventType != b.EventType) return false;
    if (a.EventType == MOUSE_EVENT) {
        const MOUSE_EVENT_RECORD &m = a.Event.MouseEvent, &n = b.Event.MouseEvent;
        return m.dwMousePosition.X == n.dwMousePosition.X && m.dwMousePosition.Y == n.dwMousePosition.Y &&
               m.dwButtonState == n.dwButtonState && m.dwControlKeyState == n.dwControlKeyState &&
               m.dwEventFlags == n.dwEventFlags;
    }
    const KEY_EVENT_RECORD &k = a.Event.KeyEvent, &l = b.Event.KeyEvent;
    return k.bKeyDown == l.bKeyDown && k.wRepeatCount == l.wRepeatCount && k.wVirtualKeyCode == l.wVirtualKeyCode &&
           k.uChar.AsciiChar == l.uChar.AsciiChar && k.dwControlKeyState == l.dwControlKeyState;
}

void check_records(const platform::InputDecoder& d) {
    for (const INPUT_RECORD& r : d.out) {
        check(r.EventType == KEY_EVENT || r.EventType == MOUSE_EVENT);
        if (r.EventType != MOUSE_EVENT) continue;
        const COORD at = r.Event.MouseEvent.dwMousePosition;
        check(at.X >= d.window.Left && at.X <= d.window.Right && at.Y >= d.window.Top && at.Y <= d.window.Bottom);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const SMALL_RECT window = kWindows[data[0] % (sizeof kWindows / sizeof kWindows[0])];
    size_t cuts = data[1], at = 2;
    std::vector<size_t> pieces;
    for (; cuts > 0 && at < size; --cuts) pieces.push_back(data[at++]);
    const std::string bytes(reinterpret_cast<const char*>(data + at), size - at);

    platform::InputDecoder whole, cut;
    whole.window = cut.window = window;
    whole.feed(bytes);
    size_t from = 0;
    for (size_t n : pieces) {
        const std::string piece = bytes.substr(from, n);
        cut.feed(piece);
        from += piece.size();
    }
    cut.feed(bytes.substr(from));
    check(whole.out.size() == cut.out.size() && whole.partial() == cut.partial());
    for (size_t i = 0; i < whole.out.size(); ++i) check(same(whole.out[i], cut.out[i]));

    // A pause: the device flushes every 30 ms while a sequence stays open.
    while (whole.partial()) whole.flush();
    check_records(whole);

    // Each mouse record shows the buttons held after it (the wheel's in the low word), so
    // a report that held a button without a record shows in the next press. (A release
    // beyond the window lets its button go without one: a press may carry fewer.)
    DWORD held = 0;
    for (const INPUT_RECORD& r : whole.out)
        if (r.EventType == MOUSE_EVENT) held = r.Event.MouseEvent.dwButtonState & 0xFFFF;
    platform::InputDecoder press = whole;
    press.out.clear();
    press.feed("\x1b[<0;1;1M");
    check(press.out.size() == 1 &&
          (press.out[0].Event.MouseEvent.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) &&
          (press.out[0].Event.MouseEvent.dwButtonState & ~(held | FROM_LEFT_1ST_BUTTON_PRESSED)) == 0);

    // The releases of the three buttons, then a click on the window's top left cell.
    whole.out.clear();
    whole.feed("\x1b[<0;1;1m\x1b[<1;1;1m\x1b[<2;1;1m\x1b[<0;1;1M\x1b[<0;1;1m");
    check_records(whole);
    check(whole.out.size() == 5);
    for (const INPUT_RECORD& r : whole.out) check(r.EventType == MOUSE_EVENT && r.Event.MouseEvent.dwEventFlags == 0);
    check(whole.out[2].Event.MouseEvent.dwButtonState == 0);
    check(whole.out[3].Event.MouseEvent.dwButtonState == FROM_LEFT_1ST_BUTTON_PRESSED);
    check(whole.out[3].Event.MouseEvent.dwMousePosition.X == window.Left &&
          whole.out[3].Event.MouseEvent.dwMousePosition.Y == window.Top);
    check(whole.out[4].Event.MouseEvent.dwButtonState == 0);
    return 0;
}
