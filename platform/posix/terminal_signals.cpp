#include "platform/posix/terminal_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/terminal_device.h"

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

}  // namespace

void save_terminal_modes(int in_fd) {
    if (tcgetattr(in_fd, &g_saved) == 0) g_have_saved = true;
}

void restore_terminal_modes(int in_fd) {
    if (g_have_saved) tcsetattr(in_fd, TCSANOW, &g_saved);
}

void own_terminal_signals(TerminalDevice* device, int out_fd, int in_fd) {
    g_out_fd = out_fd;
    g_in_fd = in_fd;
    g_restore_len = g_take_len = 0;  // the sequences of this terminal, not of one before it
    add_restore(kMouseOff);
    add_restore(kPasteOff);
    add_restore(tigetstr(const_cast<char*>("sgr0")));
    add_restore(tigetstr(const_cast<char*>("cnorm")));
    add_restore(tigetstr(const_cast<char*>("rmcup")));
    add_seq(g_take_seq, g_take_len, tigetstr(const_cast<char*>("smcup")));
    add_seq(g_take_seq, g_take_len, kPasteOn);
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
    g_device = device;
    g_active = 1;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(at_exit);
    }
}

void release_terminal_signals() {
    g_active = 0;
    g_mouse_on = 0;
}

void forget_terminal_device(TerminalDevice* device) {
    if (g_device == device) g_device = nullptr;
}

void note_mouse_reports(bool on) { g_mouse_on = on; }

int quit_signal() { return g_quit_signal; }

int wake_fd() { return g_wake[0]; }

}  // namespace platform
