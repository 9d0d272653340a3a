// The system's key derivation behind the password hash.
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto_api.h"

namespace {

std::string hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

TEST(Pbkdf2, PublishedTestVector) {
    // RFC 7914, section 11: P="passwd", S="salt", c=1, dkLen=64.
    const unsigned char salt[] = {'s', 'a', 'l', 't'};
    unsigned char out[64];
    ASSERT_TRUE(platform::pbkdf2_sha256("passwd", salt, sizeof salt, 1, out, sizeof out));
    EXPECT_EQ(hex(out, sizeof out),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

// Buffers that differ in one byte, wherever it is, differ; the comparison reads no
// further than it is told.
TEST(SameBytes, ADifferenceAnywhereIsSeen) {
    for (const size_t len : {size_t(1), size_t(2), size_t(3), size_t(31), size_t(32), size_t(33)}) {
        unsigned char a[40], b[40];
        for (size_t i = 0; i < sizeof a; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 7 + 1);
        b[len] ^= 0xFF;  // past the end: not compared
        EXPECT_TRUE(platform::constant_time_equal(a, b, len)) << len;
        for (const size_t at : {size_t(0), len / 2, len - 1}) {
            for (const unsigned char bit : {0x01, 0x80}) {
                b[at] ^= bit;
                EXPECT_FALSE(platform::constant_time_equal(a, b, len)) << len << " at " << at;
                b[at] ^= bit;
            }
        }
    }
}

}  // namespace
