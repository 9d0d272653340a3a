// What the benchmarks share: the register the file benchmarks work on (100,000 cards
// with 50 payments and 50 recharges each; building it is the floor of a load: the same
// records, nothing read), and the way every benchmark runs its repetitions.
#ifndef BENCH_BENCH_COMMON_H
#define BENCH_BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "store/Class.h"
#include "store/DRAVO.h"

namespace bench {

constexpr int kCards = 100000;
constexpr int kPerList = 50;
constexpr long kRecords = long(kCards) * kPerList * 2;

inline Node* new_sentinel() {
    Node* root = new Node();
    root->card.change_value(0);
    return root;
}

// Puts a record at the head of one of the node's lists, raising that list's count.
inline void push_record(Node* n, bool consume, Block* b) {
    Block*& head = consume ? n->consume_head : n->recharge_head;
    b->next = head;
    head = b;
    if (consume)
        n->change_total_consume();
    else
        n->change_total_recharge();
}

// `hash` is a password hash token; every tenth card has it.
inline Node* build_register(const std::string& hash) {
    static const char* const kSites[] = {"食堂", "超市", "图书馆", "一食堂二楼",
                                         "浴室", "打印店", "校医院", "咖啡厅"};
    Node* root = new_sentinel();
    for (int i = 0; i < kCards; ++i) {
        const int id = 10000000 + i * 13;
        Node* n = new Node("学生" + std::to_string(i), "计算机学院", "软件工程", "2班", id,
                           (i % 100000) / 100.0 + 0.5, i % 7 == 0, 100000000LL + id, i % 3 == 0,
                           i % 2 == 0, i % 10 == 0 ? hash : std::string());
        add(*root, *n);
        for (int list = 0; list < 2; ++list)
            for (int j = 0; j < kPerList; ++j)
                push_record(n, list == 0,
                            new Block(((i * 31 + j * 17) % 50000) / 100.0, kSites[(i + j) % 8],
                                      20200101 + (i + j) % 28));
    }
    return root;
}

// Google Benchmark set up to run the repetitions of all figures interleaved in a random
// order and to report their medians, unless the command line says otherwise.
inline void initialize_interleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {interleave, aggregates});
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
}

}  // namespace bench

#endif
