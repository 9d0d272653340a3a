/*
 * Keeps the hook in an atomic slot; running it swaps in null, so only the first caller ever runs
 * it.
 */
#include "platform/shutdown_hook.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<ShutdownHook> registered{nullptr};
}  // namespace

void set_shutdown_hook(ShutdownHook hook) {
    registered.store(hook);
    take_control_events();
}

std::string run_shutdown_hook() {
    ShutdownHook hook = registered.exchange(nullptr);
    return hook != nullptr ? hook() : std::string();
}

}  // namespace platform
