// The test programs' own operator new and delete, and on glibc their own malloc and free
// too: they count the live blocks of operator new, and can search every heap block freed
// for texts that must not be left in memory.
#ifndef TESTS_SUPPORT_HEAP_H
#define TESTS_SUPPORT_HEAP_H

#include <functional>
#include <string>
#include <vector>

long live_allocations();

namespace test {

// Runs `run` and answers, for each text, how many of the heap blocks freed meanwhile
// (by operator delete, and where heap_watch_covers_malloc() by free and realloc too, on
// any thread) held it. Not to be nested.
std::vector<long> freed_blocks_holding(const std::vector<std::string>& texts,
                                       const std::function<void()>& run);

// Whether the blocks of malloc (the C library's own among them, a stream's buffer) are
// searched too: on glibc, but for a sanitizer's build, whose allocator is its own.
bool heap_watch_covers_malloc();

}  // namespace test

#endif
