// The terminal's input decoder on any bytes, cut into pieces anywhere. It must give
// only key and mouse records, each mouse record on a cell of the console's window and
// naming one button at most, the same records however the bytes are cut; and whatever
// came before, after a pause, a left press and release must be a left click, with no
// release of any other button first. The same bytes pasted (between the bracketed
// paste's markers) must give key records of printable characters only, however cut.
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

// Each record of `a` the same as the one of `b` at its place.
void check_same(const platform::InputDecoder& a, const platform::InputDecoder& b) {
    check(a.out.size() == b.out.size() && a.partial() == b.partial());
    for (size_t i = 0; i < a.out.size(); ++i) check(same(a.out[i], b.out[i]));
}

// A left click on the window's top left cell, whatever the decoder took before.
void check_click(platform::InputDecoder& d, const SMALL_RECT& window) {
    while (d.partial()) d.flush();  // a pause: the device flushes after one
    d.out.clear();
    d.feed("\x1b[<0;1;1M\x1b[<0;1;1m");
    check_records(d);
    check(d.out.size() == 2);
    for (const INPUT_RECORD& r : d.out) check(r.EventType == MOUSE_EVENT && r.Event.MouseEvent.dwEventFlags == 0);
    check(d.out[0].Event.MouseEvent.dwButtonState == FROM_LEFT_1ST_BUTTON_PRESSED);
    check(d.out[0].Event.MouseEvent.dwMousePosition.X == window.Left &&
          d.out[0].Event.MouseEvent.dwMousePosition.Y == window.Top);
    check(d.out[1].Event.MouseEvent.dwButtonState == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const SMALL_RECT window = kWindows[data[0] % (sizeof kWindows / sizeof kWindows[0])];
    size_t cuts = data[1], at = 2;
    std::vector<size_t> pieces;
    for (; cuts > 0 && at < size; --cuts) pieces.push_back(data[at++]);
    const std::string bytes(reinterpret_cast<const char*>(data + at), size - at);

    // The bytes whole, and cut into the pieces.
    auto decode = [&](const std::string& in, platform::InputDecoder& whole, platform::InputDecoder& cut) {
        whole.window = cut.window = window;
        whole.feed(in);
        size_t from = 0;
        for (size_t n : pieces) {
            const std::string piece = in.substr(from, n);
            cut.feed(piece);
            from += piece.size();
        }
        cut.feed(in.substr(from));
        check_same(whole, cut);
    };

    platform::InputDecoder whole, cut;
    decode(bytes, whole, cut);
    platform::InputDecoder flushed = whole;
    while (flushed.partial()) flushed.flush();
    check_records(flushed);
    for (const INPUT_RECORD& r : flushed.out) {
        if (r.EventType != MOUSE_EVENT || (r.Event.MouseEvent.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED))) continue;
        const DWORD held = r.Event.MouseEvent.dwButtonState;
        check(held == 0 || held == FROM_LEFT_1ST_BUTTON_PRESSED || held == FROM_LEFT_2ND_BUTTON_PRESSED ||
              held == RIGHTMOST_BUTTON_PRESSED);
    }
    check_click(whole, window);

    // Pasted, unless the bytes hold the end marker themselves.
    const std::string start = "\x1b[200~", end = "\x1b[201~";
    if (bytes.find(end) != std::string::npos) return 0;
    platform::InputDecoder pasted, pasted_cut;
    decode(start + bytes + end, pasted, pasted_cut);
    check(!pasted.partial());
    size_t typed = 0;
    for (const INPUT_RECORD& r : pasted.out) {
        check(r.EventType == KEY_EVENT);
        const char c = r.Event.KeyEvent.uChar.AsciiChar;
        check(c >= 0x20 && c < 0x7F && bytes.find(c) != std::string::npos);
        if (r.Event.KeyEvent.bKeyDown) ++typed;
    }
    check(typed <= bytes.size() && typed <= 1000);
    check_click(pasted, window);
    return 0;
}
