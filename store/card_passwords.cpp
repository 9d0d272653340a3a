#include "store/card_passwords.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

void change_passwords(const std::vector<PlainPassword>& todo) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({todo.size(), cores, 8});
    std::atomic<std::size_t> next{0};
    // Each card is its own: the threads share nothing but the count of cards taken.
    auto work = [&todo, &next] {
        for (std::size_t i; (i = next.fetch_add(1)) < todo.size();)
            todo[i].card->change_password(todo[i].text);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
}
