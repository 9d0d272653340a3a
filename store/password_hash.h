// Card passwords are kept only as a salted PBKDF2-HMAC-SHA256 token.
#ifndef PASSWORD_HASH_H
#define PASSWORD_HASH_H

#include <string>

namespace password_hash {

// A new token for the password, with a fresh random salt.
std::string make(const std::string& password);

// Whether the typed text matches the stored form. An empty stored form (no password
// set) matches only the empty text. A token made with more than ten times make()'s
// iterations is refused without being hashed at its own count. Every refusal costs at
// least one hash at make()'s count, whatever the stored form, so the time taken does
// not tell a wrong password from a card without one or with a token of another count.
bool matches(const std::string& stored, const std::string& typed);

// Costs what a wrong password costs and matches nothing: the check for a student number
// that no card has.
void match_none(const std::string& typed);

// Whether a hash token was made with fewer iterations than make() uses now.
bool is_outdated(const std::string& stored);

// Whether a token has the form that make() produces.
bool is_hash(const std::string& token);

// Whether a token begins as make()'s tokens do: one that is no hash all the same is a
// damaged one, never a password.
bool claims_hash(const std::string& token);

}  // namespace password_hash

#endif
