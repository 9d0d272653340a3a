// What a load leaves in memory of the passwords that an archive holds in plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/crypto_api.h"
#include "store/password_hash.h"
#include "store/token_stream.h"
#include "support/heap.h"

using namespace files_test;

namespace {

class WipedPasswords : public ScratchFolder {};

// A short and a long password, and one that runs past the token reader's buffer, of a
// card that the end of the file cuts off, so that a second read in another form meets it
// again (and no hash of it is made: it is costly for so long a text). Each is looked for
// without its first byte: a short string moved from keeps the rest of its text.
TEST_F(WipedPasswords, ALoadLeavesNoPlainPasswordInTheMemoryItFrees) {
    const std::vector<std::string> passwords = {"xShort-7Kq", "xMedium-length-pw-Zx81"};
    const std::string huge = "xHuge-begins" + std::string(70000, 'h') + "Huge-ends";
    std::string file;
    for (size_t i = 0; i < passwords.size(); ++i) {
        const std::string id = std::to_string(31 + i);
        file += "n c m k " + id + "\n0.000000 0 1000000" + id + " 0 1 " + passwords[i] +
                "\n0\n0\n";
    }
    write_file("data/save.txt", file + "cut c m k 39\n0.000000 0 100000039 0 1 " + huge + "\n2\n");
    const std::vector<std::string> looked_for = {"Short-7Kq", "Medium-length-pw-Zx81",
                                                 "Huge-begins", "Huge-ends"};

    const std::vector<long> found =
        test::freed_blocks_holding(looked_for, [this] { load(root_); });

    EXPECT_EQ(found, std::vector<long>(looked_for.size(), 0)) << "freed blocks per text";
    for (size_t i = 0; i < passwords.size(); ++i) {
        const Node* n = find(*root_, int(31 + i));
        ASSERT_NE(n, nullptr) << i;
        EXPECT_TRUE(password_hash::matches(n->card.get_password(), passwords[i])) << i;
    }
    EXPECT_EQ(find(*root_, 39), nullptr);
}

// What the load test above relies on: a stream's own buffer, which the C library takes
// from malloc, is searched when it is freed, and so is a block that realloc leaves.
TEST_F(WipedPasswords, TheHeapSearchSeesTheBuffersOfMallocAndOfTheStreams) {
    if (!test::heap_watch_covers_malloc()) GTEST_SKIP() << "no search of malloc's blocks here";
    write_file("data/save.txt", "a b xStream-buffer-secret c\n");
    const std::vector<long> found = test::freed_blocks_holding(
        {"Stream-buffer-secret", "Moved-by-realloc"}, [] {
            std::FILE* f = std::fopen("data/save.txt", "rb");
            ASSERT_NE(f, nullptr);
            while (std::fgetc(f) != EOF) {
            }
            std::fclose(f);
            static const char moved[] = "Moved-by-realloc";
            void* p = std::malloc(sizeof moved);
            ASSERT_NE(p, nullptr);
            std::memcpy(p, moved, sizeof moved);
            void* q = std::realloc(p, 1 << 20);
            ASSERT_NE(q, nullptr);
            platform::wipe(q, sizeof moved);  // the block it moved to no longer holds it
            std::free(q);
        });
    EXPECT_EQ(found, (std::vector<long>{1, 1}));
}

// The reader's buffer, seen in the reader's own storage once the reader has ended.
TEST_F(WipedPasswords, TheTokenReaderLeavesNothingItReadInItsBuffer) {
    write_file("data/save.txt", "a b xBuffered-secret-77 c\n");
    std::FILE* f = std::fopen("data/save.txt", "rb");
    ASSERT_NE(f, nullptr);
    alignas(TokenReader) unsigned char storage[sizeof(TokenReader)];
    TokenReader* reader = new (storage) TokenReader(f);
    const char* p;
    size_t n;
    int tokens = 0;
    while (reader->next(p, n)) ++tokens;
    EXPECT_EQ(tokens, 4);
    reader->~TokenReader();
    std::fclose(f);
    const std::string secret = "Buffered-secret-77";
    EXPECT_EQ(std::search(storage, storage + sizeof storage, secret.begin(), secret.end()),
              storage + sizeof storage);
}

}  // namespace
