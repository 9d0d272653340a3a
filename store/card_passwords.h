// Setting many card passwords at once: each is a costly hash, so they share the cores.
#ifndef STORE_CARD_PASSWORDS_H
#define STORE_CARD_PASSWORDS_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/crypto_api.h"
#include "store/Class.h"

// A card and the password it is to hold, in plain text until hashed. The text is wiped
// wherever it is left: in the string it is taken from, and in every entry that ends (a
// growing list ends the entries it moved from).
struct PlainPassword {
    Card* card;
    std::string text;

    PlainPassword(Card* c, std::string&& t) : card(c), text(std::move(t)) { platform::wipe(t); }
    PlainPassword(PlainPassword&&) noexcept = default;
    PlainPassword(const PlainPassword&) = delete;
    PlainPassword& operator=(const PlainPassword&) = delete;
    PlainPassword& operator=(PlainPassword&&) = delete;
    ~PlainPassword() { platform::wipe(text); }
};

// Told how many cards hold their new token out of all: 0 first, then the count as it
// grows, at most once a telling period, and all of them last. Called on the calling
// thread only, so it may print.
using PasswordProgress = std::function<void(std::size_t done, std::size_t total)>;

// Often enough that the count never stands still for half a second, seldom enough that
// telling it costs the hashing nothing.
constexpr std::chrono::milliseconds kPasswordTellEvery{250};

// Starts a helper thread; throws std::system_error when the system has none to give.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;
std::thread start_thread(std::function<void()> work);

// Card::change_password for each, on up to as many helper threads as the machine has
// cores (at most 8); returns when every card holds its new token. Where a helper cannot
// be started, the calling thread hashes beside those that could. Nothing to do, nothing
// told. The count is told at most once each tell_every.
void change_passwords(const std::vector<PlainPassword>& todo,
                      const PasswordProgress& progress = nullptr,
                      const ThreadStart& start = start_thread,
                      std::chrono::milliseconds tell_every = kPasswordTellEvery);

#endif
