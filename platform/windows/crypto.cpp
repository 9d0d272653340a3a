// The password hash's cryptography from CNG (bcrypt); the wiping of secrets.
#include "platform/crypto_api.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

namespace platform {

bool random_bytes(unsigned char* out, std::size_t len) {
    // A null algorithm handle with the system-preferred flag needs no provider opened; NTSTATUS
    // values of zero or above count as success.
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(len),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

bool pbkdf2_sha256(const std::string& password, const unsigned char* salt,
                   std::size_t salt_len, uint32_t iterations, unsigned char* out,
                   std::size_t out_len) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    // The HMAC flag makes SHA-256 usable as PBKDF2's pseudorandom function.
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                    BCRYPT_ALG_HANDLE_HMAC_FLAG) < 0) {
        return false;
    }
    NTSTATUS status = BCryptDeriveKeyPBKDF2(
        alg, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
        static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt),
        static_cast<ULONG>(salt_len), iterations, out, static_cast<ULONG>(out_len), 0);
    // The provider is closed whether derivation succeeded or not; the status is reported only
    // after.
    BCryptCloseAlgorithmProvider(alg, 0);
    return status >= 0;
}

bool constant_time_equal(const unsigned char* a, const unsigned char* b, std::size_t len) {
    // Constant time: every byte is looked at whatever the first difference.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < len; ++i) diff = diff | (a[i] ^ b[i]);
    return diff == 0;
}

// SecureZeroMemory is not removed as a dead store the way a plain memset of a buffer never read
// again can be.
void wipe(void* p, std::size_t len) { SecureZeroMemory(p, len); }

}  // namespace platform
