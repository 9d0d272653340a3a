// The system's cryptography behind the password hash: libcrypto on POSIX, CNG on
// Windows, one file per system.
#ifndef PLATFORM_CRYPTO_API_H
#define PLATFORM_CRYPTO_API_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Fills `len` bytes at `out` from the system's secure random source; false if it gives
// none.
bool random_bytes(unsigned char* out, std::size_t len);

// PBKDF2-HMAC-SHA256 of the password under the salt, `iterations` rounds, into `out_len`
// bytes at `out`; false if the library refuses (on POSIX also a count of 0, or a count or
// length above 2^31 - 1).
bool pbkdf2_sha256(const std::string& password, const unsigned char* salt,
                   std::size_t salt_len, uint32_t iterations, unsigned char* out,
                   std::size_t out_len);

// Whether the `len` bytes at a and at b are the same, in a time that does not depend on
// where they differ.
bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t len);

}  // namespace platform

#endif
