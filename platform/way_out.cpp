/*
 * Stores the hook atomically; running it exchanges the slot for null, so the hook runs at most
 * once.
 */
#include "platform/way_out.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<WayOutHook> registered{nullptr};
}  // namespace

void on_way_out(WayOutHook hook) {
    registered.store(hook);
    take_control_events();
}

std::string run_way_out_hook() {
    WayOutHook hook = registered.exchange(nullptr);
    return hook != nullptr ? hook() : std::string();
}

}  // namespace platform
