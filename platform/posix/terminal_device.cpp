// The terminal device's life: taking the terminal through ncurses, giving it back, and
// the ways the program ends from it.
#include "platform/posix/terminal_device.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/posix/terminal_signals.h"
#include "platform/shutdown_hook.h"

namespace platform {

namespace {

// Whether terminfo has the string capability `name`.
bool has_string(const char* name) {
    // tigetstr gives null for an absent capability and (char*)-1 for a name that is not a string
    // capability; both count as missing.
    const char* s = tigetstr(const_cast<char*>(name));
    return s && s != reinterpret_cast<const char*>(-1);
}

// ncursesw and the wide-character calls go by LC_CTYPE: the environment's locale is kept if its
// codeset is UTF-8, else the first of these UTF-8 locales that exists, else the environment's
// stays.
void ensure_utf8_ctype() {
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    if (cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0)) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name)) return;
}

}  // namespace

TerminalDevice::TerminalDevice(const Options& o) : opt_(o) {
    ensure_utf8_ctype();
    // Saved before newterm changes them, for restore and the signal handlers to put back.
    if (opt_.own_terminal && opt_.in_fd >= 0) save_terminal_modes(opt_.in_fd);
    scr_ = newterm(opt_.term, opt_.out, opt_.in);
    // The screen is drawn cell by cell: a terminal that cannot place the cursor and clear
    // (TERM=dumb, a printing terminal) would run every row into one line.
    if (scr_ && !(has_string("cup") && has_string("clear"))) {
        endwin();
        delscreen(scr_);
        scr_ = nullptr;
    }
    if (!scr_) {
        std::fprintf(stderr, "card manager: cannot drive this terminal (TERM=%s)\n",
                     opt_.term ? opt_.term : (std::getenv("TERM") ? std::getenv("TERM") : ""));
        std::exit(2);
    }
    set_term(scr_);
    if (opt_.rows > 0 && opt_.cols > 0) resize_term(opt_.rows, opt_.cols);
    // Keys come without waiting for a line, unechoed, and Enter as a carriage return.
    cbreak();
    noecho();
    nonl();
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (has_colors()) {
        start_color();
        colours_ = true;
        colours16_ = COLORS >= 16;
    }
    active_ = true;
    // Without owning the terminal, no termios, paste mode or signal handler is touched.
    if (!opt_.own_terminal) return;

    struct termios t;
    if (opt_.in_fd >= 0 && tcgetattr(opt_.in_fd, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl+S must not freeze the screen
        tcsetattr(opt_.in_fd, TCSANOW, &t);
    }
    std::fputs(kPasteOn, opt_.out);
    std::fflush(opt_.out);
    own_terminal_signals(this, fileno(opt_.out), opt_.in_fd);
}

// restore runs before forget_terminal_device, and forgetting keeps at_exit from calling into a
// freed device.
TerminalDevice::~TerminalDevice() {
    restore();
    forget_terminal_device(this);
    if (scr_) delscreen(scr_);
}

// active_ makes a second call do nothing. The signal handlers are released first so none writes
// the restore sequence again, then mouse and paste reports go off before endwin and the saved
// modes.
void TerminalDevice::restore() {
    if (!active_) return;
    active_ = false;
    set_term(scr_);
    if (opt_.own_terminal) {
        release_terminal_signals();
        if (mouse_on_) std::fputs(kMouseOff, opt_.out);
        std::fputs(kPasteOff, opt_.out);
        mouse_on_ = false;
        std::fflush(opt_.out);
    }
    curs_set(1);
    endwin();
    if (opt_.own_terminal) restore_terminal_modes(opt_.in_fd);
    std::fflush(opt_.out);
}

void TerminalDevice::exit_process(int status) {
    restore();
    std::exit(status);
}

// The hook runs while the screen is still ours; its line is printed after restore, on the normal
// screen.
void TerminalDevice::shut_down(int status, const char* why) {
    const std::string said = run_shutdown_hook();
    restore();
    if (why != nullptr) std::fprintf(stderr, "card manager: %s\n", why);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    std::exit(status);
}

void TerminalDevice::input_gone() { shut_down(3, "the terminal's input has ended"); }

std::unique_ptr<Device> make_terminal_device() {
    // Exit status 2, as when the terminal cannot be driven; input_gone ends with 3.
    if (!isatty(0) || !isatty(1)) {
        std::fputs("card manager: standard input and output must be a terminal (run it in one, "
                   "at least 94 by 25)\n",
                   stderr);
        std::exit(2);
    }
    return std::make_unique<TerminalDevice>(TerminalDevice::Options{});
}

}  // namespace platform
