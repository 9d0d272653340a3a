// The signals are the terminal device's: nothing waits here for a control handler.
#include "platform/shutdown_hook.h"

namespace platform {

void take_control_events() {}
bool console_control(unsigned long) { return false; }
void wait_begins() {}
void wait_ends() {}

}  // namespace platform
