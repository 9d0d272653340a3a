// Where the register's nodes and records live: large aligned chunks, each handed out
// from its start, so the card tree's nodes lie densely on few (huge, where offered)
// pages. A chunk goes back to the heap when its last object is released, and the chunk
// still being handed out starts again from its top. Objects are released by their
// operator delete: delete_all at exit, and a load for the cards it does not keep (the
// one it stopped in, or a reading it set aside).
#ifndef STORE_RECORD_ARENA_H
#define STORE_RECORD_ARENA_H

#include <cstddef>

class RecordArena {
public:
    // One arena per kind of object, so nodes never lie between records.
    static RecordArena& nodes();
    static RecordArena& blocks();

    // The record classes need no more than pointer alignment (their units check it).
    static constexpr size_t kAlign = alignof(void*);
    // Every chunk is this size and aligned to it; 2 MB is also the size of a huge page.
    static constexpr size_t kChunkBytes = size_t(2) << 20;

    void* allocate(size_t size);
    // Aborts, naming the arena, when p is not an object it holds: one released twice.
    static void release(void* p, size_t size) noexcept;

    // Objects handed out and not yet released, over every arena.
    static long live();
    // Chunks this arena holds now.
    long chunks() const { return chunks_; }

    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    struct Chunk;  // laid out by the unit

private:
    explicit RecordArena(const char* name) : name_(name) {}
    const char* name_;
    Chunk* current_ = nullptr;
    long chunks_ = 0;
};

#endif
