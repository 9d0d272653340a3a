// Turns the bytes a terminal sends into console input records: keys as a US keyboard
// would report them (a down record, then an up record), and xterm mouse reports
// (SGR, 1006, and the older X10 form) as mouse records. Bytes are taken one at a time,
// so how they are split between calls changes nothing. A sequence with a number past
// 9999, or with a byte out of place, gives no record; so does a mouse report of a cell
// that is not in `window`, or of a button the console has not. Each mouse record
// carries only the button that its report names: a terminal tells no button's state,
// so no release that never came can leave one held.
#ifndef PLATFORM_POSIX_TERM_INPUT_H
#define PLATFORM_POSIX_TERM_INPUT_H

#include <cstddef>
#include <deque>
#include <string>

#include "platform/console_api.h"

namespace platform {

// A queue of input records that leaves no copy of what was typed: each record taken out
// is wiped where it stood, and so is each one left when the queue is cleared or freed.
class RecordQueue {
public:
    RecordQueue() = default;
    RecordQueue(const RecordQueue&) = default;
    RecordQueue& operator=(const RecordQueue& other);
    ~RecordQueue() { clear(); }

    bool empty() const { return q_.empty(); }
    std::size_t size() const { return q_.size(); }
    const INPUT_RECORD& front() const { return q_.front(); }
    const INPUT_RECORD& operator[](std::size_t i) const { return q_[i]; }
    std::deque<INPUT_RECORD>::const_iterator begin() const { return q_.begin(); }
    std::deque<INPUT_RECORD>::const_iterator end() const { return q_.end(); }

    void push_back(const INPUT_RECORD& r) { q_.push_back(r); }
    // Takes the first record out, wiping its place; the queue must not be empty.
    INPUT_RECORD take();
    void pop_front();
    void clear();

private:
    std::deque<INPUT_RECORD> q_;
};

class InputDecoder {
public:
    void feed(unsigned char b);
    void feed(const std::string& bytes) {
        for (char c : bytes) feed(static_cast<unsigned char>(c));
    }
    // No byte came for pause_ms(): a lone Escape is the Escape key after all, an
    // unfinished report or key sequence is dropped whole, a paste is over.
    void flush();
    bool partial() const { return !seq_.empty() || overlong_ || paste_; }
    // How long a pause must be before flush(), while partial(): short after an ESC that
    // may be the key alone, about a second once a report, a key sequence or a paste
    // has begun, so that a slow link cuts none of them into typed keys.
    int pause_ms() const;

    RecordQueue out;
    // The console cells the terminal shows, from its top left; none until it is set.
    SMALL_RECT window{0, 0, -1, -1};

private:
    void key(WORD vk, DWORD state, char ch = 0);
    void byte_key(unsigned char b, DWORD state);
    void sequence_byte(unsigned char b);
    void paste_byte(unsigned char b);
    void pasted(unsigned char b);
    // Whether the bytes so far can only begin a report or a key sequence: ESC [ and then
    // '<', a digit or 'M'.
    bool begun() const;
    void csi(const std::string& params, char final);
    void ss3(char final);
    void mouse(int b, int x, int y, bool release);
    static DWORD modifiers(int xterm_param);

    std::string seq_;
    bool overlong_ = false;  // a sequence past the length bound, swallowed to its final byte
    int utf8_left_ = 0;
    bool paste_ = false;           // between the bracketed paste's start and end markers
    std::size_t end_matched_ = 0;  // bytes of the paste's end marker seen so far
    std::size_t pasted_ = 0;       // characters the paste has typed
};

}  // namespace platform

#endif
