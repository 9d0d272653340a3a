// The system's cryptography behind the password hash, and the wiping of secrets:
// libcrypto on POSIX, CNG and SecureZeroMemory on Windows, one file per system.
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

// CRYPTO_memcmp: whether the `len` bytes at a and b are equal, in a time that does not
// depend on where they differ.
bool constant_time_equal(const unsigned char* a, const unsigned char* b, std::size_t len);

// Overwrites the `len` bytes at `p` with zeros, as no optimiser may leave out.
void wipe(void* p, std::size_t len);

// Overwrites every byte of the string's storage, the room past its end too, and leaves
// it empty. Its storage stays where it is: nothing is freed unwiped.
inline void wipe(std::string& s) {
    s.resize(s.capacity());
    wipe(s.data(), s.size());
    s.clear();
}

// Wipes the string when the scope it is made in ends, by whatever way out.
class WipeAtEnd {
public:
    explicit WipeAtEnd(std::string& s) : s_(s) {}
    ~WipeAtEnd() { wipe(s_); }
    WipeAtEnd(const WipeAtEnd&) = delete;
    WipeAtEnd& operator=(const WipeAtEnd&) = delete;

private:
    std::string& s_;
};

}  // namespace platform

#endif
