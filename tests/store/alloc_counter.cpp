// Kept in a unit of its own so the compiler never inlines the replacements into callers.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

static std::atomic<long> g_live{0};

long live_allocations() { return g_live.load(); }

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++g_live;
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --g_live;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
