// Kept in a unit of its own so the compiler never inlines the replacements into callers.
#include "support/heap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CARD_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARD_HEAP_SANITIZED 1
#endif
#endif

#if defined(__GLIBC__) && !defined(CARD_HEAP_SANITIZED)
#define CARD_HEAP_WATCHES_MALLOC 1
#include <malloc.h>

// glibc's allocator under its own names: what the replacements below hand on to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void __libc_free(void* p);
}
#endif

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

#ifdef CARD_HEAP_WATCHES_MALLOC
void* raw_malloc(std::size_t size) { return __libc_malloc(size); }
void raw_free(void* p) { __libc_free(p); }
#else
void* raw_malloc(std::size_t size) { return std::malloc(size); }
void raw_free(void* p) { std::free(p); }
#endif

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

bool heap_watch_covers_malloc() {
#ifdef CARD_HEAP_WATCHES_MALLOC
    return true;
#else
    return false;
#endif
}

}  // namespace test

void* operator new(std::size_t size) {
    auto* p = static_cast<unsigned char*>(raw_malloc(kHeader + size));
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
    raw_free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

#ifdef CARD_HEAP_WATCHES_MALLOC
// Every malloc block, the C library's own included (glibc calls these from within), is
// searched when it is freed, its whole usable size; it starts filled with the pattern as
// operator new's blocks do.
extern "C" {
void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    if (p != nullptr) std::memset(p, 0xA5, malloc_usable_size(p));
    return p;
}
void* calloc(std::size_t n, std::size_t size) { return __libc_calloc(n, size); }
void free(void* p) {
    if (p == nullptr) return;
    if (Watch* w = g_watch.load())
        search(*w, static_cast<const unsigned char*>(p), malloc_usable_size(p));
    __libc_free(p);
}
// Always moves, so that the block left is searched as any other freed block.
void* realloc(void* p, std::size_t size) {
    if (p == nullptr) return malloc(size);
    if (size == 0) {
        free(p);
        return nullptr;
    }
    void* q = malloc(size);
    if (q == nullptr) return nullptr;
    std::memcpy(q, p, std::min(size, malloc_usable_size(p)));
    free(p);
    return q;
}
}
#endif
