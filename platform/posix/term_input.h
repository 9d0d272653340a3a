// Turns the bytes a terminal sends into console input records: keys as a US keyboard
// would report them (a down record, then an up record), and xterm mouse reports
// (SGR, 1006, and the older X10 form) as mouse records. Bytes are taken one at a time,
// so how they are split between calls changes nothing. A sequence with a number past
// 9999, or with a byte out of place, gives no record; so does a mouse report of a cell
// that is not in `window`, and such a report leaves the held buttons as they were.
#ifndef PLATFORM_POSIX_TERM_INPUT_H
#define PLATFORM_POSIX_TERM_INPUT_H

#include <deque>
#include <string>

#include "platform/console_api.h"

namespace platform {

class InputDecoder {
public:
    void feed(unsigned char b);
    void feed(const std::string& bytes) {
        for (char c : bytes) feed(static_cast<unsigned char>(c));
    }
    // No more bytes came in time: a lone Escape is the Escape key after all.
    void flush();
    bool partial() const { return !seq_.empty(); }

    std::deque<INPUT_RECORD> out;
    // The console cells the terminal shows, from its top left; none until it is set.
    SMALL_RECT window{0, 0, -1, -1};

private:
    void key(WORD vk, DWORD state, char ch = 0);
    void byte_key(unsigned char b, DWORD state);
    void csi(const std::string& params, char final);
    void ss3(char final);
    void mouse(int b, int x, int y, bool release);
    static DWORD modifiers(int xterm_param);

    std::string seq_;
    int utf8_left_ = 0;
    DWORD held_ = 0;  // mouse buttons held, as console button bits
};

}  // namespace platform

#endif
