// The shutdown hook, run before the process ends on SIGHUP, SIGTERM, SIGQUIT, the terminal
// gone, or (Windows) CTRL_CLOSE_EVENT; and the interrupt (SIGINT, CTRL_C_EVENT,
// CTRL_BREAK_EVENT), queued as input for the program's exit confirmation. The platform
// calls the program back through the hook, and includes nothing of it.
#ifndef PLATFORM_SHUTDOWN_HOOK_H
#define PLATFORM_SHUTDOWN_HOOK_H

#include <string>

namespace platform {

// What the program does before the process ends at such a shutdown: takes nothing, writes
// what it must not lose and gives the console back; gives a line for standard error once
// the terminal is given back ("" for none). It runs at a moment when no operation is half
// done: on the main thread at a wait (POSIX), or on the console control handler's thread
// while the main thread is held at a wait (Windows).
using ShutdownHook = std::string (*)();

// Registers `hook`, and on Windows the console control handler. Called once at start, on
// the main thread, which from then on counts as inside an operation but while it waits.
void set_shutdown_hook(ShutdownHook hook);

// Takes the system's console control events (Windows); elsewhere nothing, the terminal
// device takes the signals itself.
void take_control_events();

// Runs the registered hook, once: "" when there is none, or when it has run already.
std::string run_shutdown_hook();

// Puts the interrupt among the console's input, after what is there.
void queue_interrupt();

// The console control handler's work for `event` (CTRL_C_EVENT ...), as the system calls
// it: true when the event is taken. For a close it waits about 4 s at most for the main
// thread to be at a wait, and gives up after that. Windows only.
bool console_control(unsigned long event);

// Brackets a wait for a person on the main thread (input, a pause, a message box).
void wait_begins();
void wait_ends();

}  // namespace platform

#endif
