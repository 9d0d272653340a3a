// The test programs' own operator new and delete: they count the live heap blocks, and
// can search every block freed for texts that must not be left in memory.
#ifndef TESTS_SUPPORT_HEAP_H
#define TESTS_SUPPORT_HEAP_H

#include <functional>
#include <string>
#include <vector>

long live_allocations();

namespace test {

// Runs `run` and answers, for each text, how many of the heap blocks freed meanwhile
// (by operator delete, on any thread) held it. Not to be nested.
std::vector<long> freed_blocks_holding(const std::vector<std::string>& texts,
                                       const std::function<void()>& run);

}  // namespace test

#endif
