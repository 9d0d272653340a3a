// Many card passwords hashed at once: what the caller is told while it goes on, and what
// happens when the system gives no thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "store/card_passwords.h"
#include "store/password_hash.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct Told {
    std::size_t done, total;
    clock_type::time_point at;
};

class Passwords : public ::testing::Test {
protected:
    // Cards without passwords, and the plain-text passwords to give them.
    std::vector<PlainPassword> todo(std::size_t n) {
        std::vector<PlainPassword> v;
        for (std::size_t i = 0; i < n; ++i) {
            cards_.push_back(std::make_unique<Card>("n", "c", "m", "k", int(i) + 1));
            v.push_back({cards_.back().get(), "plain" + std::to_string(i)});
        }
        return v;
    }

    PasswordProgress recorder() {
        return [this](std::size_t done, std::size_t total) {
            told_.push_back({done, total, clock_type::now()});
        };
    }

    // What was told: 0 first, all of them last, each count larger than the one before,
    // and never more than once a telling period before the end (the program's: a few
    // times a second).
    void expect_counted_up_to(std::size_t total,
                              std::chrono::microseconds period = std::chrono::milliseconds(240)) {
        ASSERT_GE(told_.size(), 2u);
        EXPECT_EQ(told_.front().done, 0u);
        EXPECT_EQ(told_.back().done, total);
        for (std::size_t i = 0; i < told_.size(); ++i) {
            EXPECT_EQ(told_[i].total, total);
            if (i == 0) continue;
            EXPECT_GT(told_[i].done, told_[i - 1].done) << "call " << i;
            if (i + 1 < told_.size()) {
                EXPECT_GE(told_[i].at - told_[i - 1].at, period)
                    << "call " << i;
            }
        }
    }

    std::vector<std::unique_ptr<Card>> cards_;
    std::vector<Told> told_;
};

// A telling period far shorter than one card's hashing, so that the count is told on
// the way on the fastest machine too.
TEST_F(Passwords, TheCountGoesFromNoneToAllAndEveryCardIsHashed) {
    const std::vector<PlainPassword> work = todo(12);
    const std::chrono::milliseconds period(1);
    const auto t0 = clock_type::now();
    change_passwords(work, recorder(), start_thread, period);
    const double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    expect_counted_up_to(work.size(), period);
    for (const PlainPassword& p : work)
        EXPECT_TRUE(password_hash::is_hash(p.card->get_password())) << p.text;
    EXPECT_TRUE(password_hash::matches(work[7].card->get_password(), "plain7"));
    // Hashing that takes more than a few telling periods is told on the way.
    EXPECT_GT(told_.size(), 2u) << seconds << " s";
}

TEST_F(Passwords, NothingToDoTellsNothing) {
    change_passwords({}, recorder());
    EXPECT_TRUE(told_.empty());
}

// Where the system gives no thread, or fewer than asked for, the calling thread hashes
// what is left and the work ends as it would have.
TEST_F(Passwords, ThreadsThatCannotStartLeaveTheWorkToTheCallingThread) {
    for (int fail_from : {1, 2}) {
        SCOPED_TRACE("starts fail from the " + std::to_string(fail_from) + ". on");
        told_.clear();
        int starts = 0;
        const ThreadStart start = [&starts, fail_from](std::function<void()> work) {
            if (++starts >= fail_from)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(work));
        };
        const std::vector<PlainPassword> work = todo(4);
        change_passwords(work, recorder(), start);
        EXPECT_EQ(starts, fail_from) << "no start is tried again after one failed";
        expect_counted_up_to(work.size());
        for (const PlainPassword& p : work)
            EXPECT_TRUE(password_hash::is_hash(p.card->get_password())) << p.text;
    }
}

}  // namespace
