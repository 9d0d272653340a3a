// The record arena's chunks, seen through its own count of them and the addresses it
// hands out: objects a third of a chunk big, so that a few fill one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/record_arena.h"

namespace {

constexpr size_t kBig = RecordArena::kChunkBytes / 3;

uintptr_t chunk_of(const void* p) {
    return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(RecordArena::kChunkBytes - 1);
}

// Big objects up to the first one of a chunk that nothing else uses yet, which is
// answered; the ones before it, whose chunk the register's objects may share, go to
// `before`.
void* first_of_fresh_chunk(RecordArena& a, std::vector<void*>& before) {
    before.push_back(a.allocate(kBig));
    for (;;) {
        void* p = a.allocate(kBig);
        if (chunk_of(p) != chunk_of(before.back())) return p;
        before.push_back(p);
    }
}

void release_all(std::vector<void*>& objects) {
    for (void* p : objects) RecordArena::release(p, kBig);
    objects.clear();
}

TEST(RecordArena, AChunkWhoseObjectsAreAllReleasedIsGivenBackAndTheOneInUseStartsAgain) {
    for (RecordArena* a : {&RecordArena::nodes(), &RecordArena::blocks()}) {
        std::vector<void*> before;
        std::vector<void*> full{first_of_fresh_chunk(*a, before)};
        void* in_use = first_of_fresh_chunk(*a, full);
        ASSERT_GE(full.size(), 2u);
        release_all(before);

        const long held = a->chunks();
        const size_t per_chunk = full.size();
        release_all(full);
        EXPECT_EQ(a->chunks(), held - 1) << "the full chunk goes back";

        RecordArena::release(in_use, kBig);
        EXPECT_EQ(a->chunks(), held - 1) << "the chunk in use stays";
        std::vector<void*> again{a->allocate(kBig)};
        EXPECT_EQ(again[0], in_use) << "and is handed out from its top again";
        for (size_t i = 1; i < per_chunk; ++i) {
            again.push_back(a->allocate(kBig));
            EXPECT_EQ(chunk_of(again.back()), chunk_of(in_use)) << i;
        }
        EXPECT_EQ(a->chunks(), held - 1);
        release_all(again);
    }
}

// A second release would count the chunk empty while others still live in it, and
// start it again under them: it aborts instead, in every build.
TEST(RecordArenaDeathTest, ASecondReleaseAbortsAndNamesTheArena) {
    struct Arena {
        RecordArena* arena;
        const char* message;
    };
    for (const Arena& a : {Arena{&RecordArena::nodes(), "record arena of nodes: an object released twice"},
                           Arena{&RecordArena::blocks(), "record arena of blocks: an object released twice"}}) {
        EXPECT_DEATH(
            {
                std::vector<void*> before;
                void* last = first_of_fresh_chunk(*a.arena, before);
                RecordArena::release(last, kBig);
                RecordArena::release(last, kBig);
            },
            a.message)
            << "the chunk's last object";
        EXPECT_DEATH(
            {
                std::vector<void*> before;
                void* first = first_of_fresh_chunk(*a.arena, before);
                a.arena->allocate(16);  // lives on beside it
                RecordArena::release(first, kBig);
                RecordArena::release(first, kBig);
            },
            a.message)
            << "an object whose chunk holds another";
    }
}

}  // namespace
