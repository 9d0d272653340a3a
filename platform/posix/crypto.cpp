// The password hash's cryptography and the wiping of secrets, from OpenSSL's libcrypto.
#include "platform/crypto_api.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform {

bool random_bytes(unsigned char* out, std::size_t len) {
    // The length is narrowed to OpenSSL's int; only a return of 1 means the bytes are random.
    return RAND_bytes(out, static_cast<int>(len)) == 1;
}

bool pbkdf2_sha256(const std::string& password, const unsigned char* salt,
                   std::size_t salt_len, uint32_t iterations, unsigned char* out,
                   std::size_t out_len) {
    // Each size must fit the int parameters of PKCS5_PBKDF2_HMAC, and a zero iteration count is
    // refused.
    if (password.size() > 0x7FFFFFFF || salt_len > 0x7FFFFFFF || out_len > 0x7FFFFFFF ||
        iterations == 0 || iterations > 0x7FFFFFFF) {
        return false;
    }
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                             static_cast<int>(salt_len), static_cast<int>(iterations),
                             EVP_sha256(), static_cast<int>(out_len), out) == 1;
}

bool constant_time_equal(const unsigned char* a, const unsigned char* b, std::size_t len) {
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so a comparison does not reveal
    // how long a matching prefix is.
    return CRYPTO_memcmp(a, b, len) == 0;
}

// OPENSSL_cleanse zeroes memory in a way the compiler does not remove as a dead store.
void wipe(void* p, std::size_t len) { OPENSSL_cleanse(p, len); }

}  // namespace platform
