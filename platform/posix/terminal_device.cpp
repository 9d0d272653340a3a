#include "platform/posix/terminal_device.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/crypto_api.h"
#include "platform/posix/gbk_text.h"
#include "platform/way_out.h"

namespace platform {

namespace {

// What a signal handler needs to give the terminal back; only async-signal-safe calls.
volatile sig_atomic_t g_active = 0;
int g_out_fd = 1;
int g_in_fd = 0;
struct termios g_saved;
bool g_have_saved = false;
char g_restore_seq[256];
size_t g_restore_len = 0;
char g_take_seq[64];
size_t g_take_len = 0;
volatile sig_atomic_t g_mouse_on = 0;
int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_quit_signal = 0;  // the first hang-up or terminate signal
TerminalDevice* g_device = nullptr;

const char kMouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
const char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";
// Bracketed paste: a paste comes between markers, so that nothing in it acts.
const char kPasteOn[] = "\033[?2004h";
const char kPasteOff[] = "\033[?2004l";

void write_out(const char* p, size_t n) {
    if (n) {
        ssize_t ignored = write(g_out_fd, p, n);
        (void)ignored;
    }
}

void emergency_restore() {
    if (!g_active) return;
    g_active = 0;
    write_out(g_restore_seq, g_restore_len);
    if (g_have_saved) tcsetattr(g_in_fd, TCSANOW, &g_saved);
}

void wake(char why) {
    if (g_wake[1] >= 0) {
        ssize_t ignored = write(g_wake[1], &why, 1);
        (void)ignored;
    }
}

void on_stop_signal(int);

void catch_stop() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGCONT);  // taking the terminal back comes first
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &sa, nullptr);
}

// Ctrl+Z: the shell gets the terminal as it had it (main screen, no mouse reports, its
// own modes) while we are stopped; on continuing we take it again, and the main loop
// redraws it.
void on_stop_signal(int) {
    const int saved = errno;
    const bool active = g_active;
    struct termios ours;
    const bool have_ours = active && g_have_saved && tcgetattr(g_in_fd, &ours) == 0;
    if (active) {
        write_out(g_restore_seq, g_restore_len);
        if (g_have_saved) tcsetattr(g_in_fd, TCSADRAIN, &g_saved);
    }
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    catch_stop();
    if (active && g_active) {
        if (have_ours) tcsetattr(g_in_fd, TCSADRAIN, &ours);
        write_out(g_take_seq, g_take_len);
        if (g_mouse_on) write_out(kMouseOn, sizeof kMouseOn - 1);
    }
    errno = saved;
}

void on_continue(int) {
    const int saved = errno;
    wake('c');
    errno = saved;
}

// Ctrl+C (and a 0x03 byte that the terminal takes for it): the interrupt record, in
// its order, from the main loop.
void on_interrupt(int) {
    const int saved = errno;
    wake('i');
    errno = saved;
}

// A hang-up or a terminate signal: the main loop writes what must not be lost, gives the
// terminal back and ends; nothing of that is safe here.
void on_quit_signal(int sig) {
    const int saved = errno;
    if (!g_quit_signal) g_quit_signal = sig;
    wake('q');
    errno = saved;
}

void on_crash_signal(int sig) {
    emergency_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_winch(int) {
    const int saved = errno;
    wake('w');
    errno = saved;
}

void at_exit() {
    if (g_device) g_device->restore();
}

// Whether terminfo has the string capability `name`.
bool has_string(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return s && s != reinterpret_cast<const char*>(-1);
}

// The length of terminfo's padding mark ("$<5>", "$<2*>", "$<1.5/>") at `s`, or 0: tputs
// waits for it, but written as it stands it would show.
size_t padding_at(const char* s) {
    if (s[0] != '$' || s[1] != '<') return 0;
    size_t i = 2;
    while (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.') ++i;
    if (i == 2) return 0;
    while (s[i] == '*' || s[i] == '/') ++i;
    return s[i] == '>' ? i + 1 : 0;
}

// Adds the terminfo string `s` to `seq`, without its padding marks, as long as it fits.
template <size_t N>
void add_seq(char (&seq)[N], size_t& len, const char* s) {
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    std::string bytes;
    for (size_t i = 0; s[i];) {
        const size_t pad = padding_at(s + i);
        if (pad) {
            i += pad;
        } else {
            bytes += s[i++];
        }
    }
    if (len + bytes.size() < N) {
        std::memcpy(seq + len, bytes.data(), bytes.size());
        len += bytes.size();
    }
}

void add_restore(const char* s) { add_seq(g_restore_seq, g_restore_len, s); }

void ensure_utf8_ctype() {
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    if (cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0)) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name)) return;
}

std::wstring widen(const std::string& utf8) {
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

int width_of(const std::wstring& s) {
    int n = 0;
    for (wchar_t c : s) n += std::max(0, wcwidth(c));
    return n;
}

bool takes_title(const char* term) {
    if (!term) return false;
    for (const char* prefix : {"xterm", "rxvt", "tmux", "screen", "alacritty", "kitty", "foot", "vte",
                               "gnome", "konsole", "st-", "wezterm"})
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

}  // namespace

TerminalDevice::TerminalDevice(const Options& o) : opt_(o) {
    ensure_utf8_ctype();
    if (opt_.own_terminal && opt_.in_fd >= 0 && tcgetattr(opt_.in_fd, &g_saved) == 0) g_have_saved = true;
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
    if (!opt_.own_terminal) return;

    struct termios t;
    if (opt_.in_fd >= 0 && tcgetattr(opt_.in_fd, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl+S must not freeze the screen
        tcsetattr(opt_.in_fd, TCSANOW, &t);
    }
    g_out_fd = fileno(opt_.out);
    g_in_fd = opt_.in_fd;
    g_restore_len = g_take_len = 0;  // the sequences of this terminal, not of one before it
    add_restore(kMouseOff);
    add_restore(kPasteOff);
    add_restore(tigetstr(const_cast<char*>("sgr0")));
    add_restore(tigetstr(const_cast<char*>("cnorm")));
    add_restore(tigetstr(const_cast<char*>("rmcup")));
    add_seq(g_take_seq, g_take_len, tigetstr(const_cast<char*>("smcup")));
    add_seq(g_take_seq, g_take_len, kPasteOn);
    std::fputs(kPasteOn, opt_.out);
    std::fflush(opt_.out);
    if (g_wake[0] < 0 && pipe(g_wake) == 0) {
        for (int fd : g_wake) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_continue;
    sigaction(SIGCONT, &sa, nullptr);
    catch_stop();
    sa.sa_flags = 0;
    sa.sa_handler = on_interrupt;
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = on_quit_signal;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_crash_signal;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
    g_device = this;
    g_active = 1;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(at_exit);
    }
}

TerminalDevice::~TerminalDevice() {
    restore();
    if (g_device == this) g_device = nullptr;
    if (scr_) delscreen(scr_);
}

void TerminalDevice::restore() {
    if (!active_) return;
    active_ = false;
    set_term(scr_);
    if (opt_.own_terminal) {
        g_active = 0;
        if (mouse_on_) std::fputs(kMouseOff, opt_.out);
        std::fputs(kPasteOff, opt_.out);
        mouse_on_ = false;
        g_mouse_on = 0;
        std::fflush(opt_.out);
    }
    curs_set(1);
    endwin();
    if (opt_.own_terminal && g_have_saved) tcsetattr(opt_.in_fd, TCSANOW, &g_saved);
    std::fflush(opt_.out);
}

void TerminalDevice::exit_process(int status) {
    restore();
    std::exit(status);
}

void TerminalDevice::way_out(int status, const char* why) {
    const std::string said = run_way_out_hook();
    restore();
    if (why != nullptr) std::fprintf(stderr, "card manager: %s\n", why);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    std::exit(status);
}

void TerminalDevice::input_gone() { way_out(3, "the terminal's input has ended"); }

void TerminalDevice::interrupt() { decoder_.out.push_back(interrupt_record()); }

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

unsigned TerminalDevice::attr_bits(WORD attr) {
    unsigned bits = A_NORMAL;
    if (colours_) {
        if (!colours16_ && (attr & FOREGROUND_INTENSITY)) bits |= A_BOLD;
    } else if ((attr & FOREGROUND_RED) && !(attr & FOREGROUND_BLUE)) {
        bits |= A_BOLD | A_UNDERLINE;  // red text stands out without colours
    }
    return bits;
}

static void put_wide(int y, int x, wchar_t c, unsigned bits, int pair) {
    cchar_t cc;
    wchar_t ws[2] = {c, 0};
    setcchar(&cc, ws, bits, static_cast<short>(pair), nullptr);
    mvadd_wch(y, x, &cc);
}

void TerminalDevice::draw_cell(int x, int y, const ConsoleState& c) {
    const Cell& cell = c.at(c.window.Left + x, c.window.Top + y);
    unsigned bits = attr_bits(cell.attr);
    int pair = pair_for(cell.attr);
    wchar_t wc = cell_char(cell);
    switch (cell.kind) {
    case CellKind::single:
        put_wide(y, x, (wc >= 0x20 && wc < 0x7F) ? wc : L' ', bits, pair);
        return;
    case CellKind::wide_trail:
        put_wide(y, x, L' ', bits, pair);  // its first half lies outside the window
        return;
    case CellKind::narrow_pair:
        put_wide(y, x, wcwidth(wc) == 1 ? wc : L'+', bits, pair);
        return;
    case CellKind::wide_lead: {
        int w = c.window.Right - c.window.Left + 1;
        int tw = wcwidth(wc);
        if (x + 1 >= w) {
            put_wide(y, x, L' ', bits, pair);
            return;
        }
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
        g_mouse_on = want;
        std::fputs(want ? kMouseOn : kMouseOff, opt_.out);
        changed = true;
    }
    if (changed) std::fflush(opt_.out);
}

void TerminalDevice::sync() {
    if (!active_) return;
    set_term(scr_);
    const ConsoleState& c = console();
    decoder_.window = c.window;
    int w = c.window.Right - c.window.Left + 1, h = c.window.Bottom - c.window.Top + 1;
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
    if (g_quit_signal) way_out(128 + g_quit_signal, nullptr);
    if (opt_.in_fd < 0 && timeout_ms < 0) input_gone();
    struct pollfd fds[2];
    fds[0] = pollfd{opt_.in_fd, POLLIN, 0};  // a negative descriptor is passed over
    fds[1] = pollfd{g_wake[0], POLLIN, 0};
    int n = poll(fds, 2, timeout_ms);
    if (n < 0) return errno == EINTR;
    if (n == 0) return false;
    if (g_wake[0] >= 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        bool continued = false, redraw = false;
        for (ssize_t r; (r = read(g_wake[0], buf, sizeof buf)) > 0;) {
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
    if (g_quit_signal) way_out(128 + g_quit_signal, nullptr);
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

void TerminalDevice::read_input(INPUT_RECORD& rec) {
    sync();
    for (;;) {
        take_decoded();
        if (!queue_.empty() && !too_small_) {
            rec = queue_.take();
            return;
        }
        wait_input(-1);
        if (resized_) {
            resized_ = false;
            sync();
        }
    }
}

void TerminalDevice::sleep(DWORD ms) {
    sync();
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
        wait_input(static_cast<int>(std::min<long long>(left, INT_MAX)));
        take_decoded();
        if (resized_) {
            resized_ = false;
            sync();
        }
    }
}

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
    int inner = std::max(width_of(cap), 8);
    for (auto& l : body_lines) inner = std::max(inner, width_of(l));
    inner = std::min(inner, std::max(8, COLS - 4));
    int bw = inner + 4, bh = static_cast<int>(body_lines.size()) + 6;
    int bx = std::max(0, (std::min(COLS, shadow_w_ ? shadow_w_ : COLS) - bw) / 2);
    int by = std::max(0, (std::min(LINES, shadow_h_ ? shadow_h_ : LINES) - bh) / 2);
    int body = pair_for(0xF0), title = pair_for(0x1F);
    auto row = [&](int y, wchar_t l, wchar_t fill, wchar_t r, int pair, unsigned bits) {
        put_wide(y, bx, l, A_NORMAL, body);
        for (int x = 1; x < bw - 1; ++x) put_wide(y, bx + x, fill, bits, pair);
        put_wide(y, bx + bw - 1, r, A_NORMAL, body);
    };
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
    Rect r{bx + c.window.Left, by + c.window.Top, bw, bh};
    ok_rect_ = Rect{okx + c.window.Left, by + bh - 2 + c.window.Top, 6, 1};
    return r;
}

int TerminalDevice::message_box(const char* text, const char* caption, UINT) {
    sync();
    box_open_ = true;
    update_modes();
    Rect box = draw_box(caption, text);
    bool pressed_on_ok = false, pressing_in_box = false, closed = false;
    WORD drop_up = 0;
    while (!closed) {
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
        wait_input(-1);
        if (resized_) {
            resized_ = false;
            sync();
            box = draw_box(caption, text);
        }
    }
    if (drop_up && !decoder_.out.empty()) {
        const INPUT_RECORD& r = decoder_.out.front();
        if (r.EventType == KEY_EVENT && !r.Event.KeyEvent.bKeyDown && r.Event.KeyEvent.wVirtualKeyCode == drop_up)
            decoder_.out.pop_front();
    }
    box_open_ = false;
    full_ = true;
    sync();
    return IDOK;
}

std::unique_ptr<Device> make_terminal_device() {
    if (!isatty(0) || !isatty(1)) {
        std::fputs("card manager: standard input and output must be a terminal (run it in one, "
                   "at least 94 by 25)\n",
                   stderr);
        std::exit(2);
    }
    return std::make_unique<TerminalDevice>(TerminalDevice::Options{});
}

}  // namespace platform
