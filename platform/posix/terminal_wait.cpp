// The terminal device's input wait: poll on the terminal and the wake pipe, the
// decoder's pauses, the signals' wake-ups, and the waits built on them.
#include "platform/posix/terminal_device.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/crypto_api.h"
#include "platform/posix/terminal_signals.h"

namespace platform {

void TerminalDevice::feed(const std::string& bytes) { decoder_.feed(bytes); }

void TerminalDevice::take_decoded() {
    while (!decoder_.out.empty()) {
        const INPUT_RECORD r = decoder_.out.take();
        // A click on the "please grow" notice points at no console cell.
        if (!(too_small_ && r.EventType == MOUSE_EVENT)) queue_.push_back(r);
    }
}

void TerminalDevice::handle_resize() {
    set_term(scr_);
    struct winsize ws;
    if (opt_.rows == 0 && ioctl(fileno(opt_.out), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    clear();
    full_ = true;
    too_small_ = false;
    resized_ = true;
}

bool TerminalDevice::pump(int timeout_ms) {
    if (quit_signal()) shut_down(128 + quit_signal(), nullptr);
    if (opt_.in_fd < 0 && timeout_ms < 0) input_gone();
    const int wake = wake_fd();
    struct pollfd fds[2];
    fds[0] = pollfd{opt_.in_fd, POLLIN, 0};  // a negative descriptor is passed over
    fds[1] = pollfd{wake, POLLIN, 0};
    int n = poll(fds, 2, timeout_ms);
    if (n < 0) return errno == EINTR;
    if (n == 0) return false;
    if (wake >= 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        bool continued = false, redraw = false;
        for (ssize_t r; (r = read(wake, buf, sizeof buf)) > 0;) {
            for (ssize_t i = 0; i < r; ++i) {
                continued = continued || buf[i] == 'c';
                redraw = redraw || buf[i] == 'c' || buf[i] == 'w';
                // The terminal dropped what it held unread at the interrupt: whatever is
                // still to read came after it.
                if (buf[i] == 'i') interrupt();
            }
        }
        if (continued) {
            // Back from the shell, the terminal shows its cursor: ncurses must know.
            curs_set(1);
            cursor_shown_ = true;
        }
        if (redraw) handle_resize();  // the terminal may have changed meanwhile; redraws it whole
    }
    if (quit_signal()) shut_down(128 + quit_signal(), nullptr);
    if (fds[0].revents & POLLNVAL) input_gone();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        unsigned char buf[512];
        ssize_t r = read(opt_.in_fd, buf, sizeof buf);
        // End of file, EIO once the terminal has hung up, or any other lasting failure.
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) input_gone();
        for (ssize_t i = 0; i < r; ++i) decoder_.feed(buf[i]);
        wipe(buf, sizeof buf);  // what was typed stays only in the records
    }
    return true;
}

void TerminalDevice::wait_input(int timeout_ms) {
    const int pause = decoder_.partial() ? decoder_.pause_ms() : -1;
    const bool whole = pause >= 0 && (timeout_ms < 0 || pause <= timeout_ms);
    if (!pump(whole ? pause : timeout_ms) && whole) decoder_.flush();
}

bool TerminalDevice::wait_step(int timeout_ms, bool take) {
    wait_input(timeout_ms);
    if (take) take_decoded();
    if (!resized_) return false;
    resized_ = false;
    sync();
    return true;
}

void TerminalDevice::read_input(INPUT_RECORD& rec) {
    sync();
    for (;;) {
        take_decoded();
        if (!queue_.empty() && !too_small_) {
            rec = queue_.take();
            return;
        }
        wait_step(-1, false);
    }
}

void TerminalDevice::sleep(DWORD ms) {
    sync();
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
        wait_step(static_cast<int>(std::min<long long>(left, INT_MAX)), true);
    }
}

void TerminalDevice::interrupt() { decoder_.out.push_back(interrupt_record()); }

}  // namespace platform
