#include "store/card_passwords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

std::thread start_thread(std::function<void()> work) { return std::thread(std::move(work)); }

void change_passwords(const std::vector<PlainPassword>& todo, const PasswordProgress& progress,
                      const ThreadStart& start, std::chrono::milliseconds tell_every) {
    const std::size_t total = todo.size();
    if (total == 0) return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({total, cores, 8});
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex m;
    std::condition_variable all_done;
    // Each card is its own: the threads share nothing but the counts.
    auto one = [&todo, &next, &done, &m, &all_done, total] {
        const std::size_t i = next.fetch_add(1);
        if (i >= total) return false;
        todo[i].card->change_password(todo[i].text);
        if (done.fetch_add(1) + 1 == total) {
            std::lock_guard<std::mutex> lock(m);  // the waiter cannot miss the last one
            all_done.notify_all();
        }
        return true;
    };

    if (progress) progress(0, total);
    std::vector<std::thread> helpers;
    helpers.reserve(threads);  // a started thread is never dropped by a failed push
    bool short_of_threads = false;
    for (std::size_t t = 0; t < threads && !short_of_threads; ++t) {
        try {
            helpers.push_back(start([&one] { while (one()) {} }));
        } catch (const std::system_error&) {
            short_of_threads = true;
        }
    }
    // The calling thread tells the count; it hashes too only when it lacks helpers, and
    // then tells between its cards.
    using clock = std::chrono::steady_clock;
    std::size_t told = 0;
    auto tell_at = clock::now() + tell_every;
    for (;;) {
        if (!(short_of_threads && one())) {
            std::unique_lock<std::mutex> lock(m);
            all_done.wait_until(lock, tell_at, [&done, total] { return done == total; });
        }
        const std::size_t now_done = done;
        if (now_done == total) break;
        if (clock::now() >= tell_at) {
            if (progress && now_done != told) progress(now_done, total);
            told = now_done;
            tell_at = clock::now() + tell_every;
        }
    }
    for (std::thread& h : helpers) h.join();
    if (progress) progress(total, total);
}
