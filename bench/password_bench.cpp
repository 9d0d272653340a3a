// Passwords at load: one hash beside input() of an archive whose 32 cards carry their
// passwords in plain text, which the load hashes on the machine's cores (at most 8).
// The load is expected within 1.5 x 32 x (one hash) / cores + 0.5 s.
// Refused logins: a number that no card has beside a card whose token has 1,000
// iterations. The second is expected within 0.8 to 1.25 times the first.
// Run in a Release build from any folder: it works in a scratch folder of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/scratch_folder.h"
#include "store/Class.h"
#include "store/DRAVO.h"
#include "store/password_hash.h"
#include "store/password_token.h"

namespace {

constexpr int kCards = 32;
constexpr uint32_t kFewIterations = 1000;

double g_hash = 0, g_load = 0;  // seconds, the mean of the last run
double g_unknown = 0, g_few = 0;  // seconds, the medians of the last run

template <typename F>
void timed(benchmark::State& state, double& mean, F work) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    mean = total / double(state.iterations());
}

void OneHash(benchmark::State& state) {
    timed(state, g_hash, [] { benchmark::DoNotOptimize(password_hash::make("bench password")); });
}

void LoadPlainPasswords(benchmark::State& state) {
    Node* root = nullptr;
    timed(state, g_load, [&root] {
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
        input(root);
    });
    delete_all(root);
}

// A register of one card, 20000001, whose token has few iterations. Its hash is no
// password's: only refusals are timed.
Node* register_of_few_iterations() {
    Node* root = new Node();
    root->card.change_value(0);
    const unsigned char zeros[password_hash::detail::kHashBytes] = {};
    add(*root, *new Node("n", "c", "m", "k", 20000001, 0, false, 120000001, false, true,
                         password_hash::detail::encode_token(kFewIterations, zeros, zeros)));
    return root;
}

double seconds_of_refusal(Node* root, const char* id) {
    Student s;
    const auto t0 = std::chrono::steady_clock::now();
    if (verify_login(root, id, "wrong", s)) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The two refusals by turns, each first every other time, so that a load on the machine
// that comes and goes falls on both alike; the medians are compared.
void RefusedLogins(benchmark::State& state) {
    Node* root = register_of_few_iterations();
    std::vector<double> unknown, few;
    for (auto _ : state) {
        const bool few_first = unknown.size() % 2 == 1;
        if (few_first) few.push_back(seconds_of_refusal(root, "20000001"));
        unknown.push_back(seconds_of_refusal(root, "20000002"));
        if (!few_first) few.push_back(seconds_of_refusal(root, "20000001"));
        state.SetIterationTime(unknown.back() + few.back());
    }
    g_unknown = median(unknown);
    g_few = median(few);
    delete_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    ScratchFolder folder;
    if (!folder.ok()) return 1;
    {
        std::FILE* f = std::fopen("data/save.txt", "w");
        for (int i = 0; i < kCards; ++i)
            std::fprintf(f, "n%d c m k %d\n0.000000 0 %d 0 1 plain%d\n0\n0\n", i, 10000000 + i,
                         110000000 + i, i);
        std::fclose(f);
    }
    benchmark::RegisterBenchmark("hash", OneHash)
        ->Iterations(8)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/32_plain", LoadPlainPasswords)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("refused/unknown_number+few_iterations", RefusedLogins)
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // std::cout writes into the console stand-in; the figures go to the real output.
    std::ofstream out("/dev/stdout");
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const unsigned cores = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    std::fflush(nullptr);
    std::printf("\none hash %.3f s; load of %d plain passwords %.3f s = %.2f hashes, on %u cores;"
                " bound %.3f s\n",
                g_hash, kCards, g_load, g_load / g_hash, cores,
                1.5 * kCards * g_hash / cores + 0.5);
    std::printf("refused login, medians: unknown number %.3f s; token of %u iterations %.3f s"
                " = %.2f of it; expected 0.80 to 1.25\n",
                g_unknown, kFewIterations, g_few, g_few / g_unknown);
    benchmark::Shutdown();
    return 0;
}
