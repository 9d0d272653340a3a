// Card passwords are kept only as a salted PBKDF2-HMAC-SHA256 token.
#ifndef PASSWORD_HASH_H
#define PASSWORD_HASH_H

#include <string>

namespace password_hash {

// A new token for the password, with a fresh random salt.
std::string make(const std::string& password);

// Whether the typed text matches the stored form. An empty stored form (no
// password set) matches only the empty text.
bool matches(const std::string& stored, const std::string& typed);

// Whether a token has the form that make() produces.
bool is_hash(const std::string& token);

}  // namespace password_hash

#endif
