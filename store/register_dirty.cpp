#include "store/register_dirty.h"

#include <atomic>

namespace {
std::atomic<bool> dirty{false};  // the load hashes old passwords on several threads
}  // namespace

void mark_register_dirty() { dirty.store(true, std::memory_order_relaxed); }
void mark_register_clean() { dirty.store(false, std::memory_order_relaxed); }
bool register_dirty() { return dirty.load(std::memory_order_relaxed); }
