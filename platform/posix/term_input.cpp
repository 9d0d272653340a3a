#include "platform/posix/term_input.h"

#include <vector>

#include "platform/crypto_api.h"
#include "platform/posix/us_keyboard.h"

namespace platform {

namespace {
const DWORD kCtrl = LEFT_CTRL_PRESSED;
const DWORD kAlt = LEFT_ALT_PRESSED;

// More than any terminal's columns or rows, or any key's or button's code.
const int kMaxNumber = 9999;
// More bytes than any report or key sequence that a terminal sends has before its final
// byte ("ESC [ < 9999;9999;9999" is 17).
const std::size_t kMaxSequence = 40;
// An ESC waits this long for the rest of a key sequence, which a terminal sends at once.
const int kEscapePause = 30;
// A report, a key sequence or a paste begun waits this long for its rest, which a slow
// link may bring in pieces.
const int kSequencePause = 1000;
// The characters that one paste may type; the rest is dropped, so no paste floods the
// input queue.
const std::size_t kMaxPaste = 256;
const char kPasteEnd[] = "\x1b[201~";

// The parameters of a sequence: numbers between ';', an empty one 0. False when a
// byte is not a digit or ';', or a number passes kMaxNumber; v is then of no use.
bool numbers(const std::string& params, std::vector<int>& v) {
    v.assign(1, 0);
    for (char c : params) {
        if (c == ';') {
            v.push_back(0);
        } else if (c >= '0' && c <= '9') {
            v.back() = v.back() * 10 + (c - '0');
            if (v.back() > kMaxNumber) return false;
        } else {
            return false;
        }
    }
    return true;
}
}  // namespace

RecordQueue& RecordQueue::operator=(const RecordQueue& other) {
    if (this != &other) {
        clear();
        q_ = other.q_;
    }
    return *this;
}

INPUT_RECORD RecordQueue::take() {
    const INPUT_RECORD r = q_.front();
    pop_front();
    return r;
}

void RecordQueue::pop_front() {
    wipe(&q_.front(), sizeof q_.front());
    q_.pop_front();
}

void RecordQueue::clear() {
    for (INPUT_RECORD& r : q_) wipe(&r, sizeof r);
    q_.clear();
}

void InputDecoder::key(WORD vk, DWORD state, char ch) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    out.push_back(r);
    r.Event.KeyEvent.bKeyDown = FALSE;
    out.push_back(r);
}

DWORD InputDecoder::modifiers(int p) {
    if (p < 2) return 0;
    int m = p - 1;
    return ((m & 1) ? SHIFT_PRESSED : 0) | ((m & 2) ? kAlt : 0) | ((m & 4) ? kCtrl : 0);
}

void InputDecoder::byte_key(unsigned char b, DWORD state) {
    switch (b) {
    case '\r':
    case '\n':
        key(VK_RETURN, state, '\r');
        return;
    case '\t':
        key(VK_TAB, state, '\t');
        return;
    case 0x7F:
    case 0x08:
        key(VK_BACK, state, '\b');
        return;
    case 0x1B:
        key(VK_ESCAPE, state, 0x1B);
        return;
    case 0x00:
        key(VK_SPACE, state | kCtrl);
        return;
    case 0x1C:
        key(VK_OEM_5, state | kCtrl);
        return;
    case 0x1D:
        key(VK_OEM_6, state | kCtrl);
        return;
    case 0x1E:
        key('6', state | kCtrl | SHIFT_PRESSED);
        return;
    case 0x1F:
        key(VK_OEM_MINUS, state | kCtrl | SHIFT_PRESSED);
        return;
    default:
        break;
    }
    if (b < 0x20) {
        key(static_cast<WORD>('A' + b - 1), state | kCtrl);
        return;
    }
    WORD vk;
    bool shift;
    if (us_key_for(static_cast<char>(b), vk, shift))
        key(vk, state | (shift ? SHIFT_PRESSED : 0), static_cast<char>(b));
}

void InputDecoder::feed(unsigned char b) {
    if (paste_) {
        paste_byte(b);
        return;
    }
    if (utf8_left_ > 0) {
        // Characters beyond ASCII have no key on a US keyboard: they are dropped.
        if ((b & 0xC0) == 0x80) {
            --utf8_left_;
            return;
        }
        utf8_left_ = 0;
    }
    if (overlong_ || !seq_.empty()) {
        sequence_byte(b);
    } else if (b == 0x1B) {
        seq_ = "\x1b";
    } else if (b >= 0xC0 && b < 0xF8) {
        utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    } else if (b < 0x80) {
        byte_key(b, 0);
    }
}

void InputDecoder::sequence_byte(unsigned char b) {
    if (overlong_) {
        // Swallowed up to its final byte; an ESC begins the next sequence.
        if (b >= 0x20 && b <= 0x3F) return;
        overlong_ = false;
        if (b == 0x1B) seq_ = "\x1b";
        return;
    }
    // The X10 mouse report carries three raw bytes after "ESC [ M", each a number plus
    // 32; a button byte below 32 stands for no number.
    const bool x10 = seq_.size() >= 3 && seq_[1] == '[' && seq_[2] == 'M';
    if (b == 0x1B && !x10) {
        // The next sequence cuts this one off: it ends as a pause would end it.
        flush();
        seq_ = "\x1b";
        return;
    }
    seq_ += static_cast<char>(b);
    if (seq_.size() == 2) {
        if (b == '[' || b == 'O') return;
        seq_.clear();
        if (b < 0x80) byte_key(b, kAlt);  // Alt held with a key
        return;
    }
    if (seq_[1] == 'O') {
        char final = static_cast<char>(b);
        seq_.clear();
        ss3(final);
        return;
    }
    if (seq_.size() >= 3 && seq_[2] == 'M') {
        if (seq_.size() == 6) {
            int cb = static_cast<unsigned char>(seq_[3]) - 32;
            int x = static_cast<unsigned char>(seq_[4]) - 32;
            int y = static_cast<unsigned char>(seq_[5]) - 32;
            seq_.clear();
            if (cb >= 0) mouse(cb, x, y, (cb & 3) == 3 && !(cb & 64) && !(cb & 32));
        }
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        std::string params = seq_.substr(2, seq_.size() - 3);
        seq_.clear();
        csi(params, static_cast<char>(b));
        return;
    }
    if (b < 0x20 || b > 0x3F) {
        seq_.clear();  // not a sequence we know
    } else if (seq_.size() > kMaxSequence) {
        seq_.clear();
        overlong_ = true;
    }
}

bool InputDecoder::begun() const {
    if (seq_.size() < 3 || seq_[1] != '[') return false;
    const char c = seq_[2];
    return c == '<' || c == 'M' || (c >= '0' && c <= '9');
}

int InputDecoder::pause_ms() const { return paste_ || overlong_ || begun() ? kSequencePause : kEscapePause; }

void InputDecoder::flush() {
    if (paste_) {
        // An end marker that never came ends the paste all the same, or every click after
        // it would be typed.
        paste_ = false;
        end_matched_ = 0;
        return;
    }
    overlong_ = false;
    if (seq_.empty()) return;
    if (begun()) {
        seq_.clear();  // dropped whole: none of it is typed
        return;
    }
    std::string rest = seq_.substr(1);
    seq_.clear();
    if (rest.empty()) {
        key(VK_ESCAPE, 0, 0x1B);
        return;
    }
    // "ESC [" or "ESC O" alone: Alt with that key, then whatever followed.
    byte_key(static_cast<unsigned char>(rest[0]), kAlt);
    for (size_t i = 1; i < rest.size(); ++i) feed(static_cast<unsigned char>(rest[i]));
}

void InputDecoder::paste_byte(unsigned char b) {
    if (static_cast<char>(b) == kPasteEnd[end_matched_]) {
        if (++end_matched_ == sizeof kPasteEnd - 1) {
            paste_ = false;
            end_matched_ = 0;
        }
        return;
    }
    // What began like the end marker was pasted text: its ESC does nothing, the rest is typed.
    for (std::size_t i = 1; i < end_matched_; ++i) pasted(static_cast<unsigned char>(kPasteEnd[i]));
    end_matched_ = 0;
    if (b == 0x1B) {
        end_matched_ = 1;
    } else {
        pasted(b);
    }
}

void InputDecoder::pasted(unsigned char b) {
    // A paste only types: no control byte in it acts, and no report or key sequence.
    if (b < 0x20 || b >= 0x7F || pasted_ >= kMaxPaste) return;
    ++pasted_;
    byte_key(b, 0);
}

void InputDecoder::ss3(char f) {
    switch (f) {
    case 'A': key(VK_UP, ENHANCED_KEY); return;
    case 'B': key(VK_DOWN, ENHANCED_KEY); return;
    case 'C': key(VK_RIGHT, ENHANCED_KEY); return;
    case 'D': key(VK_LEFT, ENHANCED_KEY); return;
    case 'H': key(VK_HOME, ENHANCED_KEY); return;
    case 'F': key(VK_END, ENHANCED_KEY); return;
    case 'P': case 'Q': case 'R': case 'S':
        key(static_cast<WORD>(VK_F1 + (f - 'P')), 0);
        return;
    case 'M': key(VK_RETURN, ENHANCED_KEY, '\r'); return;
    case 'j': key(VK_MULTIPLY, 0, '*'); return;
    case 'k': key(VK_ADD, 0, '+'); return;
    case 'm': key(VK_SUBTRACT, 0, '-'); return;
    case 'n': key(VK_DECIMAL, 0, '.'); return;
    case 'o': key(VK_DIVIDE, ENHANCED_KEY, '/'); return;
    default:
        if (f >= 'p' && f <= 'y') key(static_cast<WORD>(VK_NUMPAD0 + (f - 'p')), 0, static_cast<char>('0' + (f - 'p')));
        return;
    }
}

void InputDecoder::csi(const std::string& params, char f) {
    std::vector<int> n;
    if (!params.empty() && params[0] == '<') {
        if ((f == 'M' || f == 'm') && numbers(params.substr(1), n) && n.size() == 3)
            mouse(n[0], n[1], n[2], f == 'm');
        return;
    }
    if (!numbers(params, n)) return;
    DWORD mods = n.size() >= 2 ? modifiers(n[1]) : 0;
    switch (f) {
    case 'A': key(VK_UP, mods | ENHANCED_KEY); return;
    case 'B': key(VK_DOWN, mods | ENHANCED_KEY); return;
    case 'C': key(VK_RIGHT, mods | ENHANCED_KEY); return;
    case 'D': key(VK_LEFT, mods | ENHANCED_KEY); return;
    case 'H': key(VK_HOME, mods | ENHANCED_KEY); return;
    case 'F': key(VK_END, mods | ENHANCED_KEY); return;
    case 'Z': key(VK_TAB, SHIFT_PRESSED, '\t'); return;
    case 'P': case 'Q': case 'R': case 'S':
        key(static_cast<WORD>(VK_F1 + (f - 'P')), mods);
        return;
    case '~':
        if (n.size() == 1 && n[0] == 200) {  // a bracketed paste begins
            paste_ = true;
            pasted_ = 0;
            return;
        }
        break;
    default:
        return;  // focus reports and the like
    }
    WORD vk = 0;
    DWORD ext = ENHANCED_KEY;
    switch (n[0]) {
    case 1: case 7: vk = VK_HOME; break;
    case 2: vk = VK_INSERT; break;
    case 3: vk = VK_DELETE; break;
    case 4: case 8: vk = VK_END; break;
    case 5: vk = VK_PRIOR; break;
    case 6: vk = VK_NEXT; break;
    default:
        ext = 0;
        if (n[0] >= 11 && n[0] <= 15) vk = static_cast<WORD>(VK_F1 + n[0] - 11);
        else if (n[0] >= 17 && n[0] <= 21) vk = static_cast<WORD>(VK_F1 + 5 + n[0] - 17);
        else if (n[0] == 23 || n[0] == 24) vk = static_cast<WORD>(VK_F1 + 10 + n[0] - 23);
        break;
    }
    if (vk) key(vk, mods | ext);
}

void InputDecoder::mouse(int b, int x, int y, bool release) {
    // Codes of 256 and up carry bits that no protocol defines; 128 marks buttons 8 to
    // 11 (back, forward), none that the console has.
    if (b >= 256 || (b & 128)) return;
    static const DWORD bit[4] = {FROM_LEFT_1ST_BUTTON_PRESSED, FROM_LEFT_2ND_BUTTON_PRESSED,
                                 RIGHTMOST_BUTTON_PRESSED, 0};
    const int button = b & 3;
    const bool wheel = b & 64, moved = b & 32;
    if (!wheel && !moved && !release && button == 3) return;  // a press of no button
    const bool inside =
        x >= 1 && x <= window.Right - window.Left + 1 && y >= 1 && y <= window.Bottom - window.Top + 1;
    if (!inside) return;
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
    m.dwMousePosition = COORD{static_cast<SHORT>(window.Left + x - 1), static_cast<SHORT>(window.Top + y - 1)};
    m.dwControlKeyState = ((b & 4) ? SHIFT_PRESSED : 0) | ((b & 8) ? kAlt : 0) | ((b & 16) ? kCtrl : 0);
    // Only the button that the report names: a press that button, a drag the one that
    // began it (a motion is never a release), a release none.
    m.dwButtonState = release && !moved ? 0 : bit[button];
    if (wheel) {
        // Its movement in the high word, positive away from the user.
        const short delta = (button & 1) ? -120 : 120;
        m.dwButtonState = static_cast<DWORD>(static_cast<WORD>(delta)) << 16;
        m.dwEventFlags = button >= 2 ? MOUSE_HWHEELED : MOUSE_WHEELED;
    } else if (moved) {
        m.dwEventFlags = MOUSE_MOVED;
    }
    out.push_back(r);
}

}  // namespace platform
