/*
 * Serves as the scripted console device for tests, plus helpers that read a copy of the console
 * screen as UTF-8. Builder calls such as press, type, terminal and then append items to a deque;
 * read_input takes them from the front in order. Each action item runs as soon as it reaches the
 * front, while each record is handed to the program. Every wait (read, sleep, message box, show)
 * captures a Frame of the console before it returns or throws. fails counts each named console
 * call and answers true for the call numbers that fail_call listed.
 */
#include "support/scripted_device.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/posix/gbk_text.h"
#include "platform/posix/us_keyboard.h"

namespace test {

namespace {

INPUT_RECORD mouse(int col, int row, DWORD buttons, DWORD flags) {
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)};
    r.Event.MouseEvent.dwButtonState = buttons;
    r.Event.MouseEvent.dwEventFlags = flags;
    return r;
}

// The repeat count is always 1, so one call stands for exactly one press or one release.
INPUT_RECORD key_record(WORD vk, DWORD ctrl, bool down, char ch) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = ctrl;
    return r;
}

// One entry per visible glyph of a row: its UTF-8 text and its first column.
std::vector<std::pair<std::string, int>> glyphs(const Snapshot& s, int row, int col, int count) {
    std::vector<std::pair<std::string, int>> out;
    // The span is clipped to the row, so a start below zero or a count past the edge reads only
    // the cells that exist.
    int end = std::min(s.width, col + count);
    for (int x = std::max(0, col); x < end; ++x) {
        wchar_t c = platform::cell_char(s.cell(x, row));
        if (c == 0) continue;  // second half of a double-width character
        out.emplace_back(platform::wide_to_utf8(c), x);
    }
    return out;
}

}  // namespace

std::string Snapshot::row(int r) const { return text(0, r, width); }

std::string Snapshot::text(int col, int r, int count) const {
    std::string s;
    // A row outside the screen gives an empty string rather than reading past the cells.
    if (r < 0 || r >= height) return s;
    for (auto& g : glyphs(*this, r, col, count)) s += g.first;
    return s;
}

// Builds each row as one UTF-8 string and records the byte offset where each glyph starts. A match
// counts only at such an offset; for example, in a row whose glyphs are 学 (col 0) and 号 (col 2),
// finding 号 matches at byte 3, which is the second start, so the result is column 2.
std::optional<std::pair<int, int>> Snapshot::find(const std::string& utf8) const {
    for (int r = 0; r < height; ++r) {
        auto gs = glyphs(*this, r, 0, width);
        std::string line;
        std::vector<size_t> starts;
        for (auto& g : gs) {
            starts.push_back(line.size());
            line += g.first;
        }
        // Searching again from pos + 1 passes over a match that starts inside a multibyte glyph
        // and goes on to later ones.
        for (size_t pos = line.find(utf8); pos != std::string::npos; pos = line.find(utf8, pos + 1)) {
            auto it = std::find(starts.begin(), starts.end(), pos);
            if (it != starts.end()) return std::make_pair(gs[static_cast<size_t>(it - starts.begin())].second, r);
        }
    }
    return std::nullopt;
}

std::string Snapshot::dump() const {
    std::string out;
    for (int r = 0; r < height; ++r) {
        std::string line = row(r);
        // On an all-blank row, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}

Snapshot screen() {
    const platform::ConsoleState& c = platform::console();
    Snapshot s;
    s.width = c.width;
    s.height = c.height;
    s.cells = c.cells();
    s.cursor = c.cursor;
    s.attributes = c.attributes;
    return s;
}

ScriptedDevice& ScriptedDevice::record(const INPUT_RECORD& rec) {
    script_.push_back(Item{rec, nullptr});
    return *this;
}

ScriptedDevice& ScriptedDevice::press(int col, int row, DWORD buttons, DWORD flags) {
    return record(mouse(col, row, buttons, flags));
}

ScriptedDevice& ScriptedDevice::release(int col, int row) { return record(mouse(col, row, 0, 0)); }

ScriptedDevice& ScriptedDevice::move(int col, int row, DWORD buttons) {
    return record(mouse(col, row, buttons, MOUSE_MOVED));
}

ScriptedDevice& ScriptedDevice::wheel(int col, int row, int delta) {
    // Puts delta into the high word as a signed 16-bit value; for example, -120 gives 0xFF88
    // there, that is 0xFF880000.
    DWORD state = static_cast<DWORD>(static_cast<WORD>(static_cast<short>(delta))) << 16;
    return record(mouse(col, row, state, MOUSE_WHEELED));
}

ScriptedDevice& ScriptedDevice::click(int col, int row) { return click(col, row, col, row); }

// The press and the release may land on different cells, as a drag that ends elsewhere would.
ScriptedDevice& ScriptedDevice::click(int pc, int pr, int rc, int rr) {
    return press(pc, pr).release(rc, rr);
}

ScriptedDevice& ScriptedDevice::right_click(int col, int row) {
    return press(col, row, RIGHTMOST_BUTTON_PRESSED).release(col, row);
}

ScriptedDevice& ScriptedDevice::terminal(const std::string& bytes) {
    // The decoder keeps its state across calls, so a sequence split over two terminal() calls
    // still decodes. Its window follows the console's current window.
    terminal_.window = platform::console().window;
    terminal_.feed(bytes);
    while (!terminal_.out.empty()) record(terminal_.out.take());
    return *this;
}

ScriptedDevice& ScriptedDevice::key_down(WORD vk, DWORD ctrl) {
    return record(key_record(vk, ctrl, true, 0));
}

ScriptedDevice& ScriptedDevice::key_up(WORD vk, DWORD ctrl) {
    return record(key_record(vk, ctrl, false, 0));
}

ScriptedDevice& ScriptedDevice::key(WORD vk, DWORD ctrl) { return key_down(vk, ctrl).key_up(vk, ctrl); }

ScriptedDevice& ScriptedDevice::type(const std::string& text, DWORD extra) {
    for (char c : text) {
        WORD vk;
        bool shift;
        // A byte with no US key fails the test but is skipped, so the rest of the text is still
        // typed.
        if (!platform::us_key_for(c, vk, shift)) {
            ADD_FAILURE() << "no US key types the byte " << static_cast<int>(static_cast<unsigned char>(c));
            continue;
        }
        DWORD state = extra | (shift ? SHIFT_PRESSED : 0);
        record(key_record(vk, state, true, c));
        record(key_record(vk, state, false, c));
    }
    return *this;
}

ScriptedDevice& ScriptedDevice::then(std::function<void()> action) {
    script_.push_back(Item{INPUT_RECORD{}, std::move(action)});
    return *this;
}

ScriptedDevice& ScriptedDevice::interrupt_key() { return record(platform::interrupt_record()); }

// Pushed to the front, so the interrupt is the very next record read, ahead of everything the
// script holds.
void ScriptedDevice::interrupt() { script_.push_front(Item{platform::interrupt_record(), nullptr}); }

ScriptedDevice& ScriptedDevice::fail_call(const std::string& name, int nth) {
    failing_[name].push_back(nth);
    return *this;
}

int ScriptedDevice::calls(const std::string& name) const {
    auto it = calls_.find(name);
    return it == calls_.end() ? 0 : it->second;
}

bool ScriptedDevice::fails(const char* call) {
    // The call is logged and counted before any failure lookup, so calls() also counts calls that
    // succeed. For example, after fail_call("X", 2), the first X answers false and the second
    // answers true.
    call_log.push_back(call);
    int n = ++calls_[call];
    auto it = failing_.find(call);
    if (it == failing_.end()) return false;
    for (int nth : it->second)
        if (nth == 0 || nth == n) return true;
    return false;
}

Frame ScriptedDevice::capture(Frame::Kind kind) const {
    Frame f;
    // Only the Snapshot part of the frame is overwritten; kind is set just after.
    static_cast<Snapshot&>(f) = screen();
    f.kind = kind;
    return f;
}

void ScriptedDevice::read_input(INPUT_RECORD& rec) {
    // Pending actions run before the frame is captured, so the frame shows their effect. Actions
    // left at the end of the script still run before ScriptEnd is thrown.
    while (!script_.empty() && script_.front().action) {
        auto action = std::move(script_.front().action);
        script_.pop_front();
        action();
    }
    // The frame is captured even when the script is dry, so the last screen before ScriptEnd is
    // kept.
    frames.push_back(capture(Frame::read));
    if (script_.empty()) throw ScriptEnd{};
    rec = script_.front().rec;
    script_.pop_front();
}

void ScriptedDevice::sleep(DWORD ms) {
    Frame f = capture(Frame::sleep);
    f.ms = ms;
    frames.push_back(std::move(f));
    sleeps.push_back(ms);
}

int ScriptedDevice::message_box(const char* text, const char* caption, UINT type) {
    Frame f = capture(Frame::message_box);
    f.caption = platform::gbk_to_utf8(caption);
    f.text = platform::gbk_to_utf8(text);
    boxes.push_back(BoxRecord{f.caption, f.text, type});
    frames.push_back(std::move(f));
    // Every box is answered IDOK at once, whatever its type.
    return IDOK;
}

void ScriptedDevice::show() { frames.push_back(capture(Frame::show)); }

void ScriptedDevice::exit_process(int status) {
    exits.push_back(status);
    // Throwing means the code after the exit request never runs in the test.
    throw ProcessExit{status};
}

const Frame& ScriptedDevice::last_sleep() const {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->kind == Frame::sleep) return *it;
    ADD_FAILURE() << "no pause was recorded";
    // After the failure is reported, an empty static frame is returned so the caller still gets a
    // valid reference.
    static Frame none;
    return none;
}

const Frame& ScriptedDevice::last_box() const {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->kind == Frame::message_box) return *it;
    ADD_FAILURE() << "no message box was recorded";
    static Frame none;
    return none;
}

}  // namespace test
