// The record arena's chunks, seen through its own count of them and the addresses it
// hands out: objects a third of a chunk big, so that a few fill one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "store/Class.h"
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

// ---------------------------------------------------------------------------
// The chunk count itself, and a released record in a sanitizer build.

// The count is of the chunks the arena holds: one more for each chunk it opens, one
// fewer for each it gives back.
TEST(RecordArena, TheChunkCountRisesWithEachChunkOpenedAndFallsWithEachGivenBack) {
    for (RecordArena* a : {&RecordArena::nodes(), &RecordArena::blocks()}) {
        std::vector<void*> before;
        std::vector<std::vector<void*>> chunks{{first_of_fresh_chunk(*a, before)}};
        release_all(before);  // their chunk may go back with them
        const long start = a->chunks();
        for (long opened = 1; opened <= 3; ++opened) {
            void* next = first_of_fresh_chunk(*a, chunks.back());
            EXPECT_EQ(a->chunks(), start + opened);
            chunks.push_back({next});
        }
        for (long given_back = 1; given_back <= 3; ++given_back) {
            release_all(chunks[size_t(given_back - 1)]);
            EXPECT_EQ(a->chunks(), start + 3 - given_back);
        }
        release_all(chunks.back());
        EXPECT_EQ(a->chunks(), start) << "the chunk in use stays";
    }
}

// A record released in a chunk that another record keeps in use: the address sanitizer
// sees any later read of it (CARD_SANITIZED_BUILD: the build has the sanitizers).
TEST(RecordArenaDeathTest, AReadOfAReleasedRecordIsSeenByTheAddressSanitizer) {
#ifndef CARD_SANITIZED_BUILD
    GTEST_SKIP() << "only a build with the address sanitizer sees it";
#else
    EXPECT_DEATH(
        {
            std::vector<Block*> kept;
            Block* gone = new Block(1.5, "site", 20200101);
            for (;;) {  // a neighbour in the same chunk, which then stays
                kept.push_back(new Block(2.5, "site", 20200102));
                if (chunk_of(kept.back()) == chunk_of(gone)) break;
                kept.push_back(gone);
                gone = new Block(1.5, "site", 20200101);
            }
            delete gone;
            Block* volatile touched = gone;
            std::printf("%d\n", touched->get_date());
        },
        "use-after-poison");
#endif
}

}  // namespace
