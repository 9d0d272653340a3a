// The register the file benchmarks work on: 100,000 cards with 50 payments and 50
// recharges each. Building it is the floor of a load: the same records, nothing read.
#ifndef BENCH_BENCH_REGISTER_H
#define BENCH_BENCH_REGISTER_H

#include <string>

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
        for (int list = 0; list < 2; ++list) {
            Block*& head = list == 0 ? n->consume_head : n->recharge_head;
            for (int j = 0; j < kPerList; ++j) {
                Block* b = new Block(((i * 31 + j * 17) % 50000) / 100.0, kSites[(i + j) % 8],
                                     20200101 + (i + j) % 28);
                b->next = head;
                head = b;
                if (list == 0)
                    n->change_total_consume();
                else
                    n->change_total_recharge();
            }
        }
    }
    return root;
}

}  // namespace bench

#endif
