// Numbers as the archive writes and reads them: "%d"/"%lld" integers and "%f" amounts,
// formatted in place and parsed from a token.
#ifndef ARCHIVE_NUMBERS_H
#define ARCHIVE_NUMBERS_H

#include <cstddef>
#include <cstdint>

namespace archive_numbers {

constexpr size_t kMaxInt = 24;     // room for any 64-bit integer
constexpr size_t kMaxFixed = 400;  // "%f" of the largest double needs 317 bytes

// Each writes the bytes of the runtime library's form at out and returns their count.
size_t format_int(int64_t v, char* out);
size_t format_fixed6(double x, char* out);

enum class Sign { allowed, none };

// Each takes the whole token p[0..n) or answers false, leaving out as it was.
// An integer: decimal digits, after one '+' or '-' where `sign` allows it, within
// [lo, hi].
bool parse_int64(const char* p, size_t n, int64_t lo, int64_t hi, int64_t& out,
                 Sign sign = Sign::allowed);
// A count as this program writes one: digits alone, with no sign and no leading zero,
// so that each count has one spelling; within [lo, hi], where lo is at least 1.
bool parse_count(const char* p, size_t n, int64_t lo, int64_t hi, int64_t& out);
// The archive's int fields: the whole 32-bit range, sign allowed.
bool parse_int(const char* p, size_t n, int& out);
// An amount is a finite decimal (sign, digits, at most one point): no exponent, hex,
// infinity or NaN. Rounded as the runtime library's strtod rounds.
bool parse_double(const char* p, size_t n, double& out);

}  // namespace archive_numbers

#endif
