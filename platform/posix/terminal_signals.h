// The terminal device's signal side: the handlers, the sequences a handler writes to
// give the terminal back, and the wake pipe through which the handlers reach the main
// loop. One device owns the terminal at a time.
#ifndef PLATFORM_POSIX_TERMINAL_SIGNALS_H
#define PLATFORM_POSIX_TERMINAL_SIGNALS_H

namespace platform {

class TerminalDevice;

inline constexpr char kMouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
inline constexpr char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";
// Bracketed paste: a paste comes between markers, so that nothing in it acts.
inline constexpr char kPasteOn[] = "\033[?2004h";
inline constexpr char kPasteOff[] = "\033[?2004l";

// Keeps the terminal modes of in_fd as the ones to give back; on failure keeps those
// kept before, if any.
void save_terminal_modes(int in_fd);
// Sets the kept modes on in_fd again (tcsetattr), if any were kept.
void restore_terminal_modes(int in_fd);
// Makes `device` the owner of the terminal on out_fd and in_fd: reads the restore and
// take-back sequences from terminfo (ncurses set up first), opens the wake pipe, installs
// the handlers of SIGWINCH, SIGCONT, SIGTSTP, SIGINT, the hang-up and terminate signals
// and the crash signals, and the atexit restore.
void own_terminal_signals(TerminalDevice* device, int out_fd, int in_fd);
// The handlers no longer touch the terminal (the device gave it back itself).
void release_terminal_signals();
// `device` ends: atexit no longer reaches it.
void forget_terminal_device(TerminalDevice* device);
// Whether a handler that takes the terminal back after a stop turns mouse reports on.
void note_mouse_reports(bool on);
// The first hang-up or terminate signal caught, or 0.
int quit_signal();
// The read end of the wake pipe (-1: none): each byte is 'c' (continued), 'w' (resized),
// 'i' (interrupted) or 'q' (quit signal).
int wake_fd();

}  // namespace platform

#endif
