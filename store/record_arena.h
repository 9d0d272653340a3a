// Where the register's nodes and records live: large aligned chunks, each handed out
// from its start, so the card tree's nodes lie densely on few (huge, where offered)
// pages. A chunk goes back to the heap when its last object is released; nothing
// releases an object but its operator delete, which only delete_all calls.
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

    void* allocate(size_t size);
    static void release(void* p, size_t size) noexcept;

    // Objects handed out and not yet released, over every arena.
    static long live();

    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

private:
    RecordArena() = default;
    struct Chunk;
    Chunk* current_ = nullptr;
};

#endif
