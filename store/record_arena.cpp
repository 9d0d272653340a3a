#include "store/record_arena.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#else
#define CARD_POISON(p, n) ((void)(p), (void)(n))
#define CARD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kChunk = RecordArena::kChunkBytes;
constexpr size_t kSlots = kChunk / RecordArena::kAlign;

long g_live = 0;

}  // namespace

// A chunk is aligned to its size, so an object finds its chunk by masking its address.
struct RecordArena::Chunk {
    RecordArena* owner;
    size_t used;  // bytes handed out, header included
    long live;    // objects not yet released
    // A bit for each slot where a live object starts: a second release finds its bit
    // clear in every build, before it could restart a chunk that others still use.
    uint64_t starts[kSlots / 64];
};

namespace {

// The header ends on a cache line, so a node starts on a line of its own.
constexpr size_t kHeader = (sizeof(RecordArena::Chunk) + 63) & ~size_t(63);

}  // namespace

RecordArena& RecordArena::nodes() {
    static RecordArena a("nodes");
    return a;
}

RecordArena& RecordArena::blocks() {
    static RecordArena a("blocks");
    return a;
}

long RecordArena::live() { return g_live; }

void* RecordArena::allocate(size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kChunk - kHeader) throw std::bad_alloc();
    if (current_ == nullptr || current_->used + size > kChunk) {
        void* raw = ::operator new(kChunk, std::align_val_t(kChunk));
#ifdef __linux__
        // Transparent huge pages where the system gives them on request: the load of 10
        // million records takes 1 s with them and 2.5 s without, the kernel's compaction
        // included. Only a request: where none are offered this changes nothing.
        madvise(raw, kChunk, MADV_HUGEPAGE);
#endif
        Chunk* c = static_cast<Chunk*>(raw);
        c->owner = this;
        c->used = kHeader;
        c->live = 0;
        std::memset(c->starts, 0, sizeof c->starts);
        ++chunks_;
        CARD_POISON(static_cast<char*>(raw) + kHeader, kChunk - kHeader);
        // The chunk it replaces goes when its last object does; an empty one goes now.
        if (current_ != nullptr && current_->live == 0) {
            CARD_UNPOISON(current_, kChunk);
            ::operator delete(current_, std::align_val_t(kChunk));
            --chunks_;
        }
        current_ = c;
    }
    const size_t slot = current_->used / kAlign;
    char* p = reinterpret_cast<char*>(current_) + current_->used;
    current_->starts[slot / 64] |= uint64_t(1) << (slot % 64);
    current_->used += size;
    ++current_->live;
    ++g_live;
    CARD_UNPOISON(p, size);
    return p;
}

void RecordArena::release(void* p, size_t size) noexcept {
    if (p == nullptr) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    Chunk* c = reinterpret_cast<Chunk*>(at & ~uintptr_t(kChunk - 1));
    const size_t slot = (at & (kChunk - 1)) / kAlign;
    const uint64_t bit = uint64_t(1) << (slot % 64);
    if ((c->starts[slot / 64] & bit) == 0) {
        std::fprintf(stderr, "record arena of %s: an object released twice\n", c->owner->name_);
        std::abort();
    }
    c->starts[slot / 64] &= ~bit;
    --g_live;
    // What a sanitizer build should catch: any later use of the released object.
    CARD_POISON(p, size);
    if (--c->live > 0) return;
    RecordArena* owner = c->owner;
    if (owner->current_ == c) {
        // Still the chunk being handed out: start it again from the top.
        c->used = kHeader;
        CARD_POISON(reinterpret_cast<char*>(c) + kHeader, kChunk - kHeader);
        return;
    }
    CARD_UNPOISON(c, kChunk);
    ::operator delete(c, std::align_val_t(kChunk));
    --owner->chunks_;
}
