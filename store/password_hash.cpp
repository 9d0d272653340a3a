/*
 * Makes and checks password tokens of the form "pbkdf2-sha256$<iterations>$<salt>$<hash>". make()
 * draws a random salt, hashes it with PBKDF2 and encodes the token, while parse() splits a token
 * at its '$' signs and rejects any count or base64 text out of range. matches() and match_none()
 * both end in matches_token(), which pads every refusal with spend() so that it costs at least
 * kIterations rounds.
 */
#include "store/password_hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crypto_api.h"
#include "store/archive_numbers.h"
#include "store/password_token.h"

namespace password_hash {
namespace detail {

// A character's index in this alphabet is its 6-bit value, which is how unbase64 reads it back
// through strchr.
static const char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Shifts each byte into acc and emits its top 6 bits as soon as there are that many; leftover bits
// are zero-filled on the right, with no '=' padding. A 16-byte salt is 128 bits, which gives 21
// full characters plus 2 leftover bits, so 22 characters.
static std::string base64(const unsigned char* data, std::size_t len) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < len; ++i) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 0x3F];
    return out;
}

// Exactly `len` bytes from canonical unpadded base64 (unused low bits zero), or false.
static bool unbase64(const std::string& text, unsigned char* out, std::size_t len) {
    // This is the length base64() produces: 16 bytes give (128+5)/6 = 22 characters and 32 bytes
    // give 43.
    if (text.size() != (len * 8 + 5) / 6) return false;
    uint32_t acc = 0;
    int bits = 0;
    std::size_t n = 0;
    for (char c : text) {
        // The terminator is excluded by hand because strchr would find it in kAlphabet.
        const char* at = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
        if (at == nullptr) return false;
        acc = (acc << 6) | static_cast<uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    // Nonzero unused low bits are refused, so each byte string has exactly one accepted text.
    return n == len && (acc & ((1u << bits) - 1)) == 0;
}

std::string encode_token(uint32_t iterations, const unsigned char* salt,
                         const unsigned char* hash) {
    return std::string(kPrefix) + '$' + std::to_string(iterations) + '$' +
           base64(salt, kSaltBytes) + '$' + base64(hash, kHashBytes);
}

struct Parsed {
    uint32_t iterations;
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
};

static std::size_t prefix_length(const std::string& token) {
    const std::size_t n = std::strlen(kPrefix);
    // Returns the offset past "pbkdf2-sha256$", or 0 when the prefix is not followed by '$';
    // claims_hash and parse share this test.
    return token.compare(0, n, kPrefix) == 0 && token.size() > n && token[n] == '$' ? n + 1 : 0;
}

static bool parse(const std::string& token, Parsed& parsed) {
    std::size_t at = prefix_length(token);
    if (at == 0) return false;
    std::size_t dollar = token.find('$', at);
    if (dollar == std::string::npos) return false;
    int64_t iterations = 0;
    if (!archive_numbers::parse_count(token.data() + at, dollar - at, 1, kMaxIterations, iterations))
        return false;
    at = dollar + 1;
    dollar = token.find('$', at);
    if (dollar == std::string::npos) return false;
    if (!unbase64(token.substr(at, dollar - at), parsed.salt, kSaltBytes)) return false;
    // The hash is everything after the third '$', so a further '$' fails here because it is not in
    // the alphabet.
    if (!unbase64(token.substr(dollar + 1), parsed.hash, kHashBytes)) return false;
    parsed.iterations = uint32_t(iterations);
    return true;
}

}  // namespace detail

std::string make(const std::string& password) {
    unsigned char salt[detail::kSaltBytes];
    unsigned char hash[detail::kHashBytes];
    if (!platform::random_bytes(salt, sizeof salt) ||
        !platform::pbkdf2_sha256(password, salt, sizeof salt, detail::kIterations, hash,
                                 sizeof hash)) {
        // No error path to the form: storing anything else would either lose the password
        // or keep one that looks set but can never match.
        std::fputs("password hashing failed: no secure random source or hash\n", stderr);
        std::abort();
    }
    return detail::encode_token(detail::kIterations, salt, hash);
}

bool is_hash(const std::string& token) {
    detail::Parsed parsed;
    return detail::parse(token, parsed);
}

bool claims_hash(const std::string& token) { return detail::prefix_length(token) > 0; }

namespace {

// A hash of `iterations` rounds that nothing compares: the time a refusal still owes.
void spend(const std::string& typed, uint32_t iterations) {
    static const unsigned char salt[detail::kSaltBytes] = {};
    unsigned char hash[detail::kHashBytes];
    (void)platform::pbkdf2_sha256(typed, salt, sizeof salt, iterations, hash, sizeof hash);
}

// A refusal costs at least a hash at make()'s count, whatever the token: else the time
// would tell which cards hold a token of fewer iterations, or one refused unhashed.
bool matches_token(const std::string& token, const std::string& typed) {
    detail::Parsed parsed;
    uint32_t spent = 0;
    bool same = false;
    // A token counting above kMaxCheckedIterations is never hashed at its own count, and spend()
    // covers the full cost instead.
    if (detail::parse(token, parsed) && parsed.iterations <= detail::kMaxCheckedIterations) {
        unsigned char hash[detail::kHashBytes];
        if (platform::pbkdf2_sha256(typed, parsed.salt, sizeof parsed.salt, parsed.iterations,
                                    hash, sizeof hash)) {
            spent = parsed.iterations;
            same = platform::constant_time_equal(hash, parsed.hash, sizeof hash);
        }
    }
    // For a wrong password against a 100000-round token, spent is 100000 and spend() adds 500000
    // more. For a 700000-round token nothing is added, and a failed hash leaves spent at 0.
    if (!same && spent < detail::kIterations) spend(typed, detail::kIterations - spent);
    return same;
}

}  // namespace

bool matches(const std::string& stored, const std::string& typed) {
    // An empty stored form means no password is set, and a nonempty typed text still pays the full
    // cost through match_none.
    if (stored.empty()) {
        if (typed.empty()) return true;
        match_none(typed);
        return false;
    }
    return matches_token(stored, typed);
}

// The empty token fails parse, so this always spends exactly kIterations rounds and returns false.
void match_none(const std::string& typed) { (void)matches_token(std::string(), typed); }

bool is_outdated(const std::string& stored) {
    detail::Parsed parsed;
    // A token that does not parse is never reported as outdated.
    return detail::parse(stored, parsed) && parsed.iterations < detail::kIterations;
}

}  // namespace password_hash
