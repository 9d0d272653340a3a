// The card tree beside std::multimap: a million cards added and looked up, in random
// and in ascending order of student number. Every figure is repeated, the repetitions
// run interleaved in a random order, and the summary gives medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "store/Class.h"
#include "store/DRAVO.h"

namespace {

constexpr int kCards = 1000000;

// Student numbers run from 10000000 upward in steps of 7, so all million are distinct (the last is
// 16999993). The random order is a shuffle with the fixed seed 2020, so every run, and both the
// tree and the multimap, get the same sequence.
std::vector<int> student_numbers(bool ascending) {
    std::vector<int> ids(kCards);
    for (int i = 0; i < kCards; ++i) ids[i] = 10000000 + i * 7;
    if (!ascending) std::shuffle(ids.begin(), ids.end(), std::mt19937(2020));
    return ids;
}

// The order in which cards are looked up: always random, whatever the insertion order.
std::vector<int> queries() {
    std::vector<int> q = student_numbers(true);
    // The seed 7 differs from the insertion seed 2020, so the lookups do not retrace the order in
    // which random insertion added the cards.
    std::shuffle(q.begin(), q.end(), std::mt19937(7));
    return q;
}

// The root that add and find are given; depth_of puts it at depth 0 and leaves it out of the mean.
Node* new_sentinel() {
    Node* s = new Node();
    s->card.change_value(0);
    return s;
}

// The nodes are made before any timing starts, so the add figures time only insertion. The tree's
// nodes are freed through delete_all on its root; the multimap's are freed by the function that
// made them.
std::vector<Node*> new_nodes(const std::vector<int>& ids) {
    std::vector<Node*> nodes;
    nodes.reserve(ids.size());
    for (int id : ids) nodes.push_back(new Node(Student("name", "college", "major", "1", id)));
    return nodes;
}

struct Depth {
    int greatest = 0;
    double mean = 0;  // over the cards, the sentinel at depth 0
};

// Walks the tree with an explicit stack rather than recursion, so a tall tree from ascending
// insertion does not deepen the call stack. Example: a sentinel with one card below it gives
// greatest 1 and mean 1.
Depth depth_of(const Node* root) {
    Depth depth;
    double sum = 0;
    long cards = 0;
    std::vector<std::pair<const Node*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [n, d] = stack.back();
        stack.pop_back();
        depth.greatest = std::max(depth.greatest, d);
        if (n != root) {
            sum += d;
            ++cards;
        }
        if (n->lson) stack.push_back({n->lson, d + 1});
        if (n->rson) stack.push_back({n->rson, d + 1});
    }
    // A tree holding only the sentinel gives a mean of 0 instead of dividing by zero.
    depth.mean = cards ? sum / cards : 0;
    return depth;
}

void count_depth(benchmark::State& state, const Depth& depth) {
    state.counters["depth"] = depth.greatest;
    state.counters["mean_depth"] = depth.mean;
}

// Indexed by the ascending flag: 0 for random, 1 for ascending. Only the last iteration's depth is
// kept.
Depth g_depth[2];

void TreeAdd(benchmark::State& state, bool ascending) {
    const std::vector<int> ids = student_numbers(ascending);
    for (auto _ : state) {
        // Building the nodes here, and measuring depth and freeing after the adds, happen with
        // timing paused, so only the add loop counts.
        state.PauseTiming();
        Node* root = new_sentinel();
        std::vector<Node*> nodes = new_nodes(ids);
        state.ResumeTiming();
        for (Node* n : nodes) add(*root, *n);
        state.PauseTiming();
        g_depth[ascending] = depth_of(root);
        delete_all(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
    count_depth(state, g_depth[ascending]);
}

void MultimapAdd(benchmark::State& state, bool ascending) {
    const std::vector<int> ids = student_numbers(ascending);
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<std::multimap<int, Node*>>();
        std::vector<Node*> nodes = new_nodes(ids);
        state.ResumeTiming();
        // Keyed by student number, the same key the tree orders its cards by.
        for (Node* n : nodes) map->emplace(n->card.get_id(), n);
        state.PauseTiming();
        map.reset();
        for (Node* n : nodes) delete n;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void TreeFind(benchmark::State& state, bool ascending) {
    Node* root = new_sentinel();
    // The vector from new_nodes is a temporary, so after add the nodes are reachable only through
    // the tree, and delete_all frees them.
    for (Node* n : new_nodes(student_numbers(ascending))) add(*root, *n);
    const std::vector<int> q = queries();
    for (auto _ : state) {
        // DoNotOptimize keeps the result of each find from being discarded, so the lookups cannot
        // be optimised away.
        for (int id : q) benchmark::DoNotOptimize(find(*root, id));
    }
    state.SetItemsProcessed(state.iterations() * kCards);
    count_depth(state, depth_of(root));
    delete_all(root);
}

void MultimapFind(benchmark::State& state, bool ascending) {
    std::multimap<int, Node*> map;
    std::vector<Node*> nodes = new_nodes(student_numbers(ascending));
    for (Node* n : nodes) map.emplace(n->card.get_id(), n);
    const std::vector<int> q = queries();
    for (auto _ : state) {
        for (int id : q) benchmark::DoNotOptimize(map.find(id));
    }
    state.SetItemsProcessed(state.iterations() * kCards);
    // The map holds only pointers, so the nodes are freed here, one by one.
    for (Node* n : nodes) delete n;
}

// Keeps the time per operation of every run, to print the comparison at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Only the median aggregates are kept. With one iteration per repetition, a median of
            // 0.5 s over 1,000,000 cards gives 500 ns per operation.
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median" ||
                r.iterations == 0)
                continue;
            per_op_ns_[r.run_name.function_name] =
                r.real_accumulated_time * 1e9 / (static_cast<double>(r.iterations) * kCards);
            auto depth = r.counters.find("depth");
            auto mean = r.counters.find("mean_depth");
            if (depth != r.counters.end() && mean != r.counters.end()) {
                // Only the tree figures carry depth counters, so the multimap runs store no depth.
                depth_[r.run_name.function_name] = {depth->second.value, mean->second.value};
            }
        }
    }

    void print_summary() const {
        std::printf("\nmedians of interleaved repetitions\n");
        std::printf("%-10s %-10s %12s %12s %8s %7s %11s\n", "operation", "order",
                    "tree ns/op", "multimap ns", "ratio", "depth", "mean depth");
        for (const char* op : {"add", "find"}) {
            for (const char* order : {"random", "ascending"}) {
                const std::string suffix = std::string("/") + op + "/" + order;
                auto tree = per_op_ns_.find("tree" + suffix);
                auto map = per_op_ns_.find("multimap" + suffix);
                // A row is skipped unless both sides ran, as when a filter picks only some
                // benchmarks.
                if (tree == per_op_ns_.end() || map == per_op_ns_.end()) continue;
                auto depth = depth_.find("tree" + suffix);
                const std::pair<double, double> d =
                    depth == depth_.end() ? std::pair<double, double>() : depth->second;
                std::printf("%-10s %-10s %12.1f %12.1f %8.2f %7.0f %11.1f\n", op, order,
                            tree->second, map->second, tree->second / map->second, d.first,
                            d.second);
            }
        }
        // For a million cards, 4 × log2(1000000) is about 79.7.
        std::printf("depth bound 4 x log2(n) = %.1f for n = %d\n", 4 * std::log2(kCards), kCards);
    }

private:
    std::map<std::string, double> per_op_ns_;
    std::map<std::string, std::pair<double, double>> depth_;  // greatest, mean
};

}  // namespace

// Five repetitions of a single iteration each; the summary takes the median of the five.
void repeated(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) {
    for (bool ascending : {false, true}) {
        const std::string name = ascending ? "ascending" : "random";
        benchmark::RegisterBenchmark(("tree/add/" + name).c_str(), TreeAdd, ascending)
            ->Apply(repeated);
        benchmark::RegisterBenchmark(("multimap/add/" + name).c_str(), MultimapAdd, ascending)
            ->Apply(repeated);
        benchmark::RegisterBenchmark(("tree/find/" + name).c_str(), TreeFind, ascending)
            ->Apply(repeated);
        benchmark::RegisterBenchmark(("multimap/find/" + name).c_str(), MultimapFind, ascending)
            ->Apply(repeated);
    }
    // Random interleaving and aggregates-only reporting go in ahead of the command-line flags,
    // which can still override them.
    bench::initialize_interleaved(argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
