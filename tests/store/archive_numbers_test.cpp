// The archive's number formats against the runtime library's "%f", "%lld" and strtod.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "store/archive_numbers.h"

namespace {

using namespace archive_numbers;

std::string printf_fixed(double v) {
    // The buffer is kMaxFixed, the same size format_fixed6 writes into, so both are held to one
    // bound.
    char buf[kMaxFixed];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

std::string fast_fixed(double v) {
    char buf[kMaxFixed];
    // format_fixed6 returns the number of characters written; that length, not a terminator, ends
    // the string.
    return std::string(buf, format_fixed6(v, buf));
}

std::string printf_int(int64_t v) {
    char buf[kMaxInt];
    std::snprintf(buf, sizeof buf, "%" PRId64, v);
    return buf;
}

std::string fast_int(int64_t v) {
    char buf[kMaxInt];
    return std::string(buf, format_int(v, buf));
}

// For each power of ten p up to 10^18, the values around it and their negatives are added. For p =
// 100 that gives 99, 100, 101 and 200, where the digit count changes.
std::vector<int64_t> edge_integers() {
    std::vector<int64_t> v = {0, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, INT64_MIN + 1};
    for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
        for (int64_t d : {p - 1, p, p + 1, 2 * p, 9 * p + (p - 1)}) {
            v.push_back(d);
            v.push_back(-d);
        }
    return v;
}

TEST(ArchiveNumbers, IntegersAreWrittenAsPrintfWritesThem) {
    for (int64_t v : edge_integers()) EXPECT_EQ(fast_int(v), printf_int(v)) << v;
    std::mt19937_64 gen(14);
    for (int i = 0; i < 500000; ++i) {
        // Shifting right by 0 to 63 bits spreads values over every magnitude. A full 64-bit draw
        // with the top bit set converts to a negative.
        const int64_t v = int64_t(gen() >> (gen() % 64));
        ASSERT_EQ(fast_int(v), printf_int(v));
        ASSERT_EQ(fast_int(-v), printf_int(-v));
    }
    // Date-like values are stepped by 37 from 19991231 to 20301231, so the last digits vary.
    for (int64_t d = 19991231; d <= 20301231; d += 37) ASSERT_EQ(fast_int(d), printf_int(d));
}

TEST(ArchiveNumbers, AmountsAreWrittenAsPrintfWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    // The edges include rounding ties at the sixth decimal, values just either side of them,
    // subnormals, 1e300, both infinities and NaN. Each must match "%f" exactly.
    const std::vector<double> edges = {
        0.0, -0.0, 5e-7, -5e-7, 4.9999999e-7, 5.0000001e-7, 1.5e-6, 2.5e-6, 0.0000005,
        0.1234565, 0.1234575, 9.9999995, 9.99999949, 10.0, 99999.99, 0.005, 0.015, 1.0 / 3,
        2.0 / 3, 123456.0000005, 999999999999.9999, 1e12, -1e12, 4503599627370495.5, 1e300,
        4.9e-324, 2.2250738585072014e-308, std::nextafter(1e12, 0.0), inf, -inf,
        std::numeric_limits<double>::quiet_NaN()};
    for (double v : edges) EXPECT_EQ(fast_fixed(v), printf_fixed(v)) << v;
    std::mt19937_64 gen(41);
    for (int i = 0; i < 300000; ++i) {
        // Cents, as amounts are typed; halves of a millionth, the ties of rounding; and
        // any bit pattern below 2^44.
        const double cents = double(gen() % 100000000) / 100;
        // A half-integer below 2^20, scaled by 2^-0 to 2^-20 and divided by 10^6, lands on or near
        // a tie of millionths. For example, 3.5 with no scaling gives 0.0000035.
        const double tie = std::ldexp(double(gen() % (1u << 20)) + 0.5, -int(gen() % 21)) / 1e6;
        uint64_t bits = gen() % 0x42B0000000000000ull;
        double any;
        // memcpy reinterprets the drawn bits as a double. The sign bit is always clear, so `any`
        // is non-negative and may be subnormal.
        std::memcpy(&any, &bits, sizeof any);
        for (double v : {cents, -cents, tie, any}) ASSERT_EQ(fast_fixed(v), printf_fixed(v)) << v;
    }
}

TEST(ArchiveNumbers, TokensParseAsTheLibraryReadsThem) {
    std::mt19937_64 gen(5);
    for (int i = 0; i < 200000; ++i) {
        const double cents = double(gen() % 100000000) / 100;
        uint64_t bits = gen() % 0x42B0000000000000ull;
        double any;
        std::memcpy(&any, &bits, sizeof any);
        for (double v : {cents, any, -any}) {
            // Every token comes from "%f", the same form the archive writes, and must parse to the
            // bit-for-bit value strtod gives.
            const std::string text = printf_fixed(v);
            double got = -1;
            ASSERT_TRUE(parse_double(text.data(), text.size(), got)) << text;
            ASSERT_EQ(got, std::strtod(text.c_str(), nullptr)) << text;
        }
        // The sign is drawn separately, so negative integers of every size are parsed too.
        const int64_t n = int64_t(gen() >> (gen() % 64)) * (gen() % 2 ? 1 : -1);
        const std::string text = printf_int(n);
        int64_t got = 0;
        ASSERT_TRUE(parse_int64(text.data(), text.size(), INT64_MIN, INT64_MAX, got)) << text;
        ASSERT_EQ(got, n);
    }
    // Eight bytes, the width of a date, with and without a sign or a stray byte.
    for (const char* text : {"-1234567", "+1234567", "00000000", "99999999", "20200101",
                             "0000000/", "0000000:", "1234567a", "12 45678", "1234567\x80"}) {
        char* end = nullptr;
        const long long want = std::strtoll(text, &end, 10);
        int64_t got = 0;
        const bool whole = *end == '\0';
        // parse_int64 must accept exactly when strtoll uses up all eight bytes. "12 45678",
        // "0000000/" and the 0x80 byte are refused, and a leading '+' or '-' is accepted.
        EXPECT_EQ(parse_int64(text, 8, INT64_MIN, INT64_MAX, got), whole) << text;
        if (whole) {
            EXPECT_EQ(got, want) << text;
        }
        double real = 0;
        const bool real_whole = parse_double(text, 8, real);
        // end is reused here and now marks where strtod stopped.
        const double real_want = std::strtod(text, &end);
        EXPECT_EQ(real_whole, *end == '\0') << text;
        if (real_whole) {
            EXPECT_EQ(real, real_want) << text;
        }
    }
    // These tokens have seven decimals, five decimals, a misplaced letter or a trailing letter;
    // whether each is accepted must match strtod.
    for (const char* text : {"1.5000000", "12.34567", "1x.500000", "-1.500000", "9.99999a"}) {
        double got = 0;
        char* end = nullptr;
        const double want = std::strtod(text, &end);
        EXPECT_EQ(parse_double(text, std::strlen(text), got), *end == '\0') << text;
        if (*end == '\0') {
            EXPECT_EQ(got, want) << text;
        }
    }
    // All of these are refused, including " 1", which strtoll would take after skipping the blank,
    // and "1.5", of which it would read the 1. "9223372036854775808" is 2^63, one past INT64_MAX.
    for (const char* bad : {"", "-", "1x", "9223372036854775808", "1.5", " 1"}) {
        int64_t got;
        EXPECT_FALSE(parse_int64(bad, std::strlen(bad), INT64_MIN, INT64_MAX, got)) << bad;
    }
}

// Any bounds are honoured, negative ones too, on the eight-digit path and the long one.
TEST(ArchiveNumbers, IntegersHonourTheBoundsTheyAreGiven) {
    struct Case {
        std::string text;
        int64_t lo, hi;
        bool accepted;
        int64_t value;
    };
    const int64_t kMin = INT64_MIN, kMax = INT64_MAX;
    // Each case gives the text, the bounds, whether it is accepted and, if so, its value. Both
    // ends of each range are inclusive.
    const std::vector<Case> cases = {
        {"9223372036854775807", kMin, kMax, true, kMax},
        {"9223372036854775808", kMin, kMax, false, 0},
        {"-9223372036854775808", kMin, kMax, true, kMin},
        {"-9223372036854775809", kMin, kMax, false, 0},
        {"18446744073709551617", kMin, kMax, false, 0},  // 2^64 + 1: 64 bits would wrap to 1
        {"18446744073709551616", kMin, kMax, false, 0},
        {"99999999999999999999", kMin, kMax, false, 0},
        {"-18446744073709551615", kMin, kMax, false, 0},
        {"0000000000000000000000000001", kMin, kMax, true, 1},
        {"-0", kMin, kMax, true, 0},
        {"4", 5, 10, false, 0},
        {"5", 5, 10, true, 5},
        {"10", 5, 10, true, 10},
        {"11", 5, 10, false, 0},
        {"-5", 5, 10, false, 0},
        {"-11", -10, -5, false, 0},
        {"-10", -10, -5, true, -10},
        {"-5", -10, -5, true, -5},
        {"-4", -10, -5, false, 0},
        {"0", -10, -5, false, 0},
        {"-0", -10, -5, false, 0},
        {"5", -10, -5, false, 0},
        {"10", -10, -5, false, 0},
        {"-9223372036854775808", kMin + 1, kMax, false, 0},
        {"9223372036854775807", kMin, kMax - 1, false, 0},
        {"20200101", 0, 20200100, false, 0},
        {"20200101", 20200101, 20200101, true, 20200101},
        {"20200101", 20200102, kMax, false, 0},
        {"-1234567", 0, kMax, false, 0},
        {"-1234567", -1234567, -1234567, true, -1234567},
    };
    for (const Case& c : cases) {
        // got starts at 12345, so an accepted case proves the value was written; refused cases do
        // not check it.
        int64_t got = 12345;
        EXPECT_EQ(parse_int64(c.text.data(), c.text.size(), c.lo, c.hi, got), c.accepted)
            << c.text << " in [" << c.lo << ", " << c.hi << "]";
        if (c.accepted) {
            EXPECT_EQ(got, c.value) << c.text;
        }
    }
}

// The archive's int fields take the whole 32-bit range and nothing beyond it.
TEST(ArchiveNumbers, IntFieldsTakeTheirWholeRange) {
    // 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits. A '+' sign and leading zeros
    // are accepted inside the range.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2147483647", true},   {"2147483648", false},  {"-2147483648", true},
        {"-2147483649", false}, {"4294967297", false},  {"18446744073709551617", false},
        {"+2147483647", true},  {"00002147483647", true}};
    for (const auto& [text, accepted] : cases) {
        int got = 0;
        EXPECT_EQ(parse_int(text.data(), text.size(), got), accepted) << text;
        if (accepted) {
            EXPECT_EQ(int64_t(got), std::strtoll(text.c_str(), nullptr, 10)) << text;
        }
    }
}

// An amount is finite: a decimal beyond the largest double is refused, never infinity.
TEST(ArchiveNumbers, AmountsBeyondTheLargestDoubleAreRefused) {
    // 1 followed by 308 zeros, which is 1e308, is below the largest double and accepted. 1e309 and
    // 309 nines are beyond it, with or without decimals or a minus sign, and are refused.
    const std::string max_text = printf_fixed(std::numeric_limits<double>::max());  // 309 digits
    const std::vector<std::pair<std::string, bool>> cases = {
        {max_text, true},
        {"-" + max_text, true},
        {"1" + std::string(308, '0'), true},
        {"1" + std::string(308, '0') + ".000000", true},
        {"1" + std::string(309, '0'), false},
        {"-1" + std::string(309, '0') + ".000000", false},
        {std::string(309, '9'), false},
    };
    for (const auto& [text, accepted] : cases) {
        double got = 0;
        EXPECT_EQ(parse_double(text.data(), text.size(), got), accepted) << text.size();
        if (accepted) {
            // An accepted text must equal strtod's value and be finite.
            EXPECT_EQ(got, std::strtod(text.c_str(), nullptr)) << text.size();
            EXPECT_TRUE(std::isfinite(got));
        }
    }
}

}  // namespace
