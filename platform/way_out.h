// The ways out of the program that no one can answer (a hang-up, a terminate signal, the
// terminal gone; on Windows the console window closed), and the interrupt (Ctrl+C,
// Ctrl+Break), which the program answers with its exit confirmation. The platform calls
// the program back through the hook registered here, and includes nothing of it.
#ifndef PLATFORM_WAY_OUT_H
#define PLATFORM_WAY_OUT_H

#include <string>

namespace platform {

// What the program does before the process ends at such a way out: takes nothing, writes
// what it must not lose and gives the console back; gives a line for standard error once
// the terminal is given back ("" for none). It runs at a moment when no operation is half
// done: on the main thread at a wait (POSIX), or on the console control handler's thread
// while the main thread is held at a wait (Windows).
using WayOutHook = std::string (*)();

// Registers `hook`, and on Windows the console control handler. Called once at start, on
// the main thread, which from then on counts as inside an operation but while it waits.
void on_way_out(WayOutHook hook);

// Takes the system's console control events (Windows); elsewhere nothing, the terminal
// device takes the signals itself.
void take_control_events();

// Runs the registered hook, once: "" when there is none, or when it has run already.
std::string run_way_out_hook();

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
