#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>

#include "failing_calls.h"
#include "platform/crypto_api.h"
#include "store/password_hash.h"
#include "store/password_token.h"
#include "support/cards.h"

using test::token_for;

TEST(PasswordHash, TokensOfOnePasswordDifferAndBothMatch) {
    const std::string a = password_hash::make("Secret 9!");
    const std::string b = password_hash::make("Secret 9!");
    EXPECT_NE(a, b) << "the salt must be fresh each time";
    for (const std::string& t : {a, b}) {
        EXPECT_GT(t.size(), 36u);
        EXPECT_LE(t.size(), 99u);
        for (char c : t) {
            EXPECT_TRUE(c > ' ' && c < 127) << "byte " << int(static_cast<unsigned char>(c));
        }
        EXPECT_EQ(t.rfind("pbkdf2-sha256$600000$", 0), 0u) << t;
        EXPECT_TRUE(password_hash::is_hash(t));
    }
    EXPECT_TRUE(password_hash::matches(a, "Secret 9!"));
    EXPECT_TRUE(password_hash::matches(b, "Secret 9!"));
    EXPECT_FALSE(password_hash::matches(a, "Secret 9"));
}

TEST(PasswordHash, MatchesUsesTheStoredIterationCount) {
    for (uint32_t iterations : {1u, 1000u, 2u}) {
        const std::string t = token_for("abc", iterations);
        EXPECT_TRUE(password_hash::is_hash(t)) << t;
        EXPECT_TRUE(password_hash::matches(t, "abc")) << t;
        EXPECT_FALSE(password_hash::matches(t, "abd")) << t;
        EXPECT_FALSE(password_hash::matches(t, "")) << t;
    }
    // An empty password still gets a real token.
    const std::string empty = token_for("", 10);
    EXPECT_TRUE(password_hash::matches(empty, ""));
    EXPECT_FALSE(password_hash::matches(empty, "a"));
}

TEST(PasswordHash, EmptyStoredFormMatchesOnlyEmptyText) {
    EXPECT_TRUE(password_hash::matches("", ""));
    EXPECT_FALSE(password_hash::matches("", "a"));
    EXPECT_FALSE(password_hash::matches("", " "));
}

TEST(PasswordHash, StoredFormThatIsNoHashMatchesNothing) {
    for (const std::string stored : {"abc", "123456", "pbkdf2-sha256"}) {
        EXPECT_FALSE(password_hash::matches(stored, stored)) << stored;
        EXPECT_FALSE(password_hash::matches(stored, "")) << stored;
    }
}

TEST(PasswordHash, AlteredTokensAreRefused) {
    const std::string good = token_for("abc", 5);
    ASSERT_TRUE(password_hash::is_hash(good));
    const size_t first = good.find('$');
    const size_t second = good.find('$', first + 1);
    const size_t third = good.find('$', second + 1);
    const std::string salt = good.substr(second + 1, third - second - 1);
    const std::string hash = good.substr(third + 1);
    ASSERT_EQ(salt.size(), 22u);
    ASSERT_EQ(hash.size(), 43u);
    const std::string pre = "pbkdf2-sha256$";
    const std::string bad[] = {
        "pbkdf2-sha512$5$" + salt + "$" + hash,
        "PBKDF2-sha256$5$" + salt + "$" + hash,
        pre + "0$" + salt + "$" + hash,
        pre + "05$" + salt + "$" + hash,
        pre + "$" + salt + "$" + hash,
        pre + "-5$" + salt + "$" + hash,
        pre + "100000001$" + salt + "$" + hash,
        pre + "4294967301$" + salt + "$" + hash,
        pre + "5$" + salt.substr(1) + "$" + hash,
        pre + "5$" + salt + "A$" + hash,
        pre + "5$" + salt + "$" + hash.substr(1),
        pre + "5$" + salt + "$" + hash + "A",
        pre + "5$" + salt + "$" + hash + "$",
        pre + "5$" + salt + "$" + hash.substr(0, 42) + "=",
        pre + "5$" + salt + hash,
        pre + "5$" + salt.substr(0, 21) + "*$" + hash,
        pre + "5$" + salt.substr(0, 21) + "B$" + hash,  // unused low bits set
        pre + "5$" + salt + "$" + hash.substr(0, 42) + "B",
        " " + good,
        good + " ",
    };
    for (const std::string& t : bad) {
        EXPECT_FALSE(password_hash::is_hash(t)) << t;
        EXPECT_FALSE(password_hash::matches(t, "abc")) << t;
    }
    // One bit of the hash changed, at its start and in its last byte: the token stays
    // well formed (the last character's two unused bits stay zero) and must not match.
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    struct Flip {
        size_t at;  // in the hash's text
        int bit;    // of the character's six
    };
    for (const Flip f : {Flip{5, 0}, Flip{41, 0}, Flip{42, 2}, Flip{42, 5}}) {
        std::string flipped = good;
        char& c = flipped[third + 1 + f.at];
        c = alphabet[alphabet.find(c) ^ (1u << f.bit)];
        EXPECT_TRUE(password_hash::is_hash(flipped)) << flipped;
        EXPECT_FALSE(password_hash::matches(flipped, "abc")) << flipped;
    }
    EXPECT_TRUE(password_hash::is_hash(pre + "100000000$" + salt + "$" + hash));
}

TEST(PasswordHash, NoTypedPasswordLooksLikeAHash) {
    const std::string fixed[] = {
        "",
        "pbkdf2-sha256$600000$",
        "pbkdf2-sha256$1$AAAAAAAAAAAAAAAAAAAA",
        std::string(36, 'A'),
        "pbkdf2-sha256$1$" + std::string(20, 'A'),
    };
    for (const std::string& t : fixed) EXPECT_FALSE(password_hash::is_hash(t)) << t;
    std::mt19937 gen(4242);
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/$-";
    for (int i = 0; i < 5000; ++i) {
        std::string t;
        const size_t len = gen() % 37;
        for (size_t k = 0; k < len; ++k) t += alphabet[gen() % alphabet.size()];
        ASSERT_FALSE(password_hash::is_hash(t)) << t;
    }
}

// The largest count that is still hashed: ten times make()'s. The token is made once
// beforehand (token_for's salt), so only the check itself costs: one full hash of
// 6,000,000 iterations, about 1.5 s. No cheaper way shows the bound, as only matches()
// applies it.
TEST(PasswordHash, ATokenOfTenTimesTheCurrentCountStillMatches) {
    const std::string token =
        "pbkdf2-sha256$6000000$AxQlNkdYaXqLnK2+z+DxAg$72gikdyFZ2A2lIFNjwg46ad8ag0aXCiQP9DyHA4ZB1A";
    ASSERT_EQ(token.rfind("pbkdf2-sha256$" +
                              std::to_string(password_hash::detail::kMaxCheckedIterations) + "$",
                          0),
              0u)
        << "the token must carry the largest count that is hashed";
    EXPECT_TRUE(password_hash::matches(token, "pw"));
}

#ifndef _WIN32
// A salt the random source did not fill would be whatever the stack held: no token is
// made of it. RAND_bytes fails with 0, and with -1 where there is no random source.
TEST(PasswordHashDeathTest, NoTokenIsMadeWhenTheRandomSourceFails) {
    for (const int error : {EIO, ENOSYS}) {
        failing_calls::Plan plan;
        plan.fail(failing_calls::Call::RAND_bytes, error, 0);
        unsigned char salt[password_hash::detail::kSaltBytes] = {};
        EXPECT_FALSE(platform::random_bytes(salt, sizeof salt)) << error;
        EXPECT_DEATH(password_hash::make("pw"), "no secure random source") << error;
    }
    unsigned char salt[password_hash::detail::kSaltBytes] = {};
    EXPECT_TRUE(platform::random_bytes(salt, sizeof salt));
}
#endif
