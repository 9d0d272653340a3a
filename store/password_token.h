// The pieces behind the password token, open to the tests.
#ifndef STORE_PASSWORD_TOKEN_H
#define STORE_PASSWORD_TOKEN_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace password_hash {
namespace detail {

constexpr const char* kPrefix = "pbkdf2-sha256";
constexpr uint32_t kIterations = 600000;
constexpr uint32_t kMaxIterations = 100000000;   // the largest count of the token form
constexpr uint32_t kMaxCheckedIterations = 10 * kIterations;  // above it, never hashed
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and hash in unpadded standard base64.
std::string encode_token(uint32_t iterations, const unsigned char* salt,
                         const unsigned char* hash);

}  // namespace detail
}  // namespace password_hash

#endif
