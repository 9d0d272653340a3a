// The console control handler. Ctrl+C and Ctrl+Break become the interrupt among the
// console's input; a close runs the shutdown hook on the handler's thread, but only while
// the main thread waits for a person: the main thread holds `busy` at every other moment.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/shutdown_hook.h"

namespace platform {

namespace {

// Owned by the main thread but while it waits. The system gives a close about 5 s.
HANDLE busy = nullptr;
constexpr DWORD kCloseWaitMs = 4000;

BOOL WINAPI control_handler(DWORD event) { return console_control(event) ? TRUE : FALSE; }

}  // namespace

void take_control_events() {
    if (busy != nullptr) return;
    busy = CreateMutexW(nullptr, TRUE, nullptr);
    SetConsoleCtrlHandler(control_handler, TRUE);
}

void wait_begins() {
    if (busy != nullptr) ReleaseMutex(busy);
}

void wait_ends() {
    if (busy != nullptr) WaitForSingleObject(busy, INFINITE);
}

// A close that finds the main thread inside a long step gives up, and the system ends the
// process as it would have. The handler never gives `busy` back: the main thread must not
// go on once the console has been given back.
bool console_control(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            queue_interrupt();
            return true;
        case CTRL_CLOSE_EVENT: {
            const DWORD got = busy != nullptr ? WaitForSingleObject(busy, kCloseWaitMs) : WAIT_OBJECT_0;
            if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
                const std::string said = run_shutdown_hook();
                if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
            }
            return false;  // the system's own handler ends the process
        }
        default:
            return false;  // no log-off or shutdown event reaches a program that uses MessageBox
    }
}

}  // namespace platform
