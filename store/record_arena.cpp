#include "store/record_arena.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

// GCC says it with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define CARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARD_ASAN 1
#endif
#endif

#if defined(CARD_ASAN)
#include <sanitizer/asan_interface.h>
#define CARD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CARD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define CARD_IS_POISONED(p) __asan_address_is_poisoned(p)
#else
#define CARD_POISON(p, n) ((void)(p), (void)(n))
#define CARD_UNPOISON(p, n) ((void)(p), (void)(n))
#define CARD_IS_POISONED(p) ((void)(p), false)
#endif

namespace {

// A chunk is aligned to its size, so an object finds its chunk by masking its address;
// 2 MB is also the size of a huge page.
constexpr size_t kChunk = size_t(2) << 20;
// The header takes the first cache line, so a node starts on a line of its own.
constexpr size_t kHeader = 64;

long g_live = 0;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "record arena: %s\n", what);
    std::abort();
}

}  // namespace

struct RecordArena::Chunk {
    RecordArena* owner;
    size_t used;  // bytes handed out, header included
    long live;    // objects not yet released
};

RecordArena& RecordArena::nodes() {
    static RecordArena a;
    return a;
}

RecordArena& RecordArena::blocks() {
    static RecordArena a;
    return a;
}

long RecordArena::live() { return g_live; }

void* RecordArena::allocate(size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kChunk - kHeader) throw std::bad_alloc();
    if (current_ == nullptr || current_->used + size > kChunk) {
        void* raw = ::operator new(kChunk, std::align_val_t(kChunk));
#ifdef __linux__
        // Only a request: where the system offers no huge pages this changes nothing.
        madvise(raw, kChunk, MADV_HUGEPAGE);
#endif
        Chunk* c = static_cast<Chunk*>(raw);
        c->owner = this;
        c->used = kHeader;
        c->live = 0;
        CARD_POISON(static_cast<char*>(raw) + kHeader, kChunk - kHeader);
        // The chunk it replaces goes when its last object does; an empty one goes now.
        if (current_ != nullptr && current_->live == 0) {
            CARD_UNPOISON(current_, kChunk);
            ::operator delete(current_, std::align_val_t(kChunk));
        }
        current_ = c;
    }
    char* p = reinterpret_cast<char*>(current_) + current_->used;
    current_->used += size;
    ++current_->live;
    ++g_live;
    CARD_UNPOISON(p, size);
    return p;
}

void RecordArena::release(void* p, size_t size) noexcept {
    if (p == nullptr) return;
    Chunk* c = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunk - 1));
    if (c->live <= 0 || CARD_IS_POISONED(p)) broken("an object released twice");
    --g_live;
    // What a sanitizer build should catch: any later use of the released object.
    CARD_POISON(p, size);
    if (--c->live > 0) return;
    if (c->owner->current_ == c) {
        // Still the chunk being handed out: start it again from the top.
        c->used = kHeader;
        CARD_POISON(reinterpret_cast<char*>(c) + kHeader, kChunk - kHeader);
        return;
    }
    CARD_UNPOISON(c, kChunk);
    ::operator delete(c, std::align_val_t(kChunk));
}
