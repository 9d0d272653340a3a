#include "store/archive_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace archive_numbers {

namespace {

__extension__ typedef unsigned __int128 u128;

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

const uint64_t kPowers[20] = {1ull,
                              10ull,
                              100ull,
                              1000ull,
                              10000ull,
                              100000ull,
                              1000000ull,
                              10000000ull,
                              100000000ull,
                              1000000000ull,
                              10000000000ull,
                              100000000000ull,
                              1000000000000ull,
                              10000000000000ull,
                              100000000000000ull,
                              1000000000000000ull,
                              10000000000000000ull,
                              100000000000000000ull,
                              1000000000000000000ull,
                              10000000000000000000ull};

// From the bit length: 1233 / 4096 is just above log10(2), so the guess is the
// digit count or one more.
size_t decimal_length(uint64_t v) {
    if (v < 10) return 1;
    const unsigned bits = 64 - unsigned(__builtin_clzll(v));
    const unsigned guess = (bits * 1233) >> 12;
    return guess + (v >= kPowers[guess]);
}

void put_pair(unsigned v, char* out) { std::memcpy(out, kDigitPairs + v * 2, 2); }

// The six decimals of an amount, and a date's eight digits: fixed widths, no loop.
void put_6(unsigned v, char* out) {
    const unsigned hi = v / 10000, lo = v % 10000;
    put_pair(hi, out);
    put_pair(lo / 100, out + 2);
    put_pair(lo % 100, out + 4);
}

void put_8(unsigned v, char* out) {
    const unsigned hi = v / 10000, lo = v % 10000;
    put_pair(hi / 100, out);
    put_pair(hi % 100, out + 2);
    put_pair(lo / 100, out + 4);
    put_pair(lo % 100, out + 6);
}

// Writes exactly `n` digits of v, right-aligned at out + n.
void put_digits(uint64_t v, char* out, size_t n) {
    char* p = out + n;
    while (v >= 100) {
        const unsigned pair = unsigned(v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (v >= 10) {
        *--p = kDigitPairs[v * 2 + 1];
        *--p = kDigitPairs[v * 2];
    } else {
        *--p = char('0' + v);
    }
    while (p > out) *--p = '0';
}

size_t format_uint(uint64_t v, char* out) {
    if (v - 10000000 < 90000000) {  // eight digits, as every date has
        put_8(unsigned(v), out);
        return 8;
    }
    const size_t n = decimal_length(v);
    put_digits(v, out, n);
    return n;
}

}  // namespace

size_t format_int(int64_t v, char* out) {
    if (v < 0) {
        out[0] = '-';
        return 1 + format_uint(uint64_t(0) - uint64_t(v), out + 1);
    }
    return format_uint(uint64_t(v), out);
}

// The bytes that "%f" gives: the exact binary value rounded to six decimals, ties to
// even. Done by hand in exact integer arithmetic for the amounts a register holds;
// anything larger, and infinities and NaNs, go to the runtime library.
size_t format_fixed6(double x, char* out) {
    if (!(std::fabs(x) < 1e12)) return size_t(std::snprintf(out, kMaxFixed, "%f", x));
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const bool negative = bits >> 63;
    const int field = int((bits >> 52) & 0x7FF);
    const uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    const uint64_t m = field ? (frac | (uint64_t(1) << 52)) : frac;
    const int shift = field ? 1075 - field : 1074;  // x = m / 2^shift, shift > 0 here
    const u128 scaled = u128(m) * 1000000u;
    uint64_t q = 0;
    if (shift < 100) {
        q = uint64_t(scaled >> shift);
        const u128 rest = scaled & ((u128(1) << shift) - 1);
        const u128 half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }  // else x < 2^-46: rounds to zero
    size_t n = 0;
    if (negative) out[n++] = '-';
    const uint64_t whole = q / 1000000;
    if (whole < 10) {
        out[n++] = char('0' + whole);
    } else {
        n += format_uint(whole, out + n);
    }
    out[n++] = '.';
    put_6(unsigned(q % 1000000), out + n);
    return n + 6;
}

namespace {

// Eight digits at once, as every date has; false unless all eight bytes are digits.
bool parse_8(const char* p, uint32_t& out) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    // Each byte 0x30..0x39: its high nibble 3, and adding 6 leaves it 3.
    if ((((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4))) !=
        0x3333333333333333ull)
        return false;
    // 10*2^8+1 joins digits into pairs, 100*2^16+1 pairs into fours, 10^4*2^32+1 fours into eight.
    v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    out = uint32_t(((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
    return true;
}

// The whole token as an integer in [lo, hi], through from_chars; false otherwise.
bool integer_token(const char* p, size_t n, int64_t lo, int64_t hi, int64_t& out, Sign sign) {
    const char* const end = p + n;
    bool negative = false;
    if (sign == Sign::allowed && p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Unsigned, so from_chars takes no sign of its own: digits only.
    uint64_t v;
    const std::from_chars_result r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || r.ptr != end) return false;
    // The magnitude INT64_MIN has is one more than INT64_MAX's.
    if (v > uint64_t(INT64_MAX) + (negative ? 1 : 0)) return false;
    const int64_t value = negative && v > 0 ? -int64_t(v - 1) - 1 : int64_t(v);
    if (value < lo || value > hi) return false;
    out = value;
    return true;
}

// An optional sign, then digits with at most one point among them.
bool is_decimal(const char* p, size_t n) {
    size_t i = (n > 0 && (p[0] == '+' || p[0] == '-')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9')
            digit = true;
        else if (p[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// The whole token as a finite decimal amount, through from_chars; false otherwise.
bool amount_token(const char* p, size_t n, double& out) {
    // The grammar is checked here: from_chars would also take infinity and NaN.
    if (!is_decimal(p, n)) return false;
    const bool negative = p[0] == '-';
    const char* const first = p + (p[0] == '+' ? 1 : 0);
    const char* const end = p + n;
    double v;
    const std::from_chars_result r = std::from_chars(first, end, v, std::chars_format::fixed);
    if (r.ptr != end) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to tell from zero reads as zero, as the runtime library has it;
        // too large for a double is refused.
        const char* digit = first + (negative ? 1 : 0);
        while (digit != end && (*digit == '0' || *digit == '.')) ++digit;
        const bool below_one = std::find(first, end, '.') < digit;
        if (!below_one) return false;
        v = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = v;
    return true;
}

// What the writer writes for an amount: up to nine digits, a point, six digits. The
// digits make an integer below 2^53, so one division by 10^6 rounds as from_chars does.
// False for any other form.
bool written_amount(const char* p, size_t n, double& out) {
    if (n < 8 || n > 16 || p[n - 7] != '.') return false;
    uint64_t whole = 0;
    for (size_t i = 0; i < n - 7; ++i) {
        const unsigned d = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (d > 9) return false;
        whole = whole * 10 + d;
    }
    char decimals[8] = {'0', '0'};
    std::memcpy(decimals + 2, p + n - 6, 6);
    uint32_t frac;
    if (!parse_8(decimals, frac)) return false;
    out = double(whole * 1000000 + frac) / 1e6;
    return true;
}

}  // namespace

// The writer's own forms (the eight digits of a date, the "%f" of an amount) take a
// quick path; on 10 million records it keeps the load as fast as it was before
// from_chars read the rest.
bool parse_int64(const char* p, size_t n, int64_t lo, int64_t hi, int64_t& out, Sign sign) {
    uint32_t eight;
    if (n == 8 && parse_8(p, eight) && int64_t(eight) >= lo && int64_t(eight) <= hi) {
        out = eight;
        return true;
    }
    return integer_token(p, n, lo, hi, out, sign);
}

bool parse_count(const char* p, size_t n, int64_t lo, int64_t hi, int64_t& out) {
    return n > 0 && p[0] != '0' && parse_int64(p, n, lo, hi, out, Sign::none);
}

bool parse_int(const char* p, size_t n, int& out) {
    int64_t v;
    if (!parse_int64(p, n, INT32_MIN, INT32_MAX, v)) return false;
    out = int(v);
    return true;
}

bool parse_double(const char* p, size_t n, double& out) {
    return written_amount(p, n, out) || amount_token(p, n, out);
}

}  // namespace archive_numbers
