// Kept in a unit of its own so the compiler never inlines the replacements into callers.
#include "support/heap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<long> g_live{0};

// Each block is preceded by its size, so that a watch searches exactly the bytes asked
// for; and it starts filled with a pattern, so that what a watch finds was written into
// it, never left there by an earlier block at the same place.
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct Watch {
    const std::vector<std::string>* texts;
    std::vector<std::atomic<long>> found;
};
std::atomic<Watch*> g_watch{nullptr};

void search(Watch& w, const unsigned char* block, std::size_t size) {
    for (std::size_t i = 0; i < w.texts->size(); ++i) {
        const auto* t = reinterpret_cast<const unsigned char*>((*w.texts)[i].data());
        if (std::search(block, block + size, t, t + (*w.texts)[i].size()) != block + size)
            ++w.found[i];
    }
}

}  // namespace

long live_allocations() { return g_live.load(); }

namespace test {

std::vector<long> freed_blocks_holding(const std::vector<std::string>& texts,
                                       const std::function<void()>& run) {
    Watch w{&texts, std::vector<std::atomic<long>>(texts.size())};
    struct Off {
        ~Off() { g_watch = nullptr; }
    };
    {
        const Off off;
        g_watch = &w;
        run();
    }
    std::vector<long> found;
    for (const std::atomic<long>& n : w.found) found.push_back(n.load());
    return found;
}

}  // namespace test

void* operator new(std::size_t size) {
    auto* p = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (p == nullptr) throw std::bad_alloc();
    std::memcpy(p, &size, sizeof size);
    std::memset(p + kHeader, 0xA5, size);
    ++g_live;
    return p + kHeader;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --g_live;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    if (Watch* w = g_watch.load()) {
        std::size_t size;
        std::memcpy(&size, block, sizeof size);
        search(*w, static_cast<const unsigned char*>(p), size);
    }
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
