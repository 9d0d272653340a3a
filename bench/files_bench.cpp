// The archive and import files at size: 100,000 cards holding 10,000,000 records.
//   load:   input() beside its floor (the same cards and records made on the heap with
//           the record classes, nothing read) and its peer (a reader taking each field
//           with fscanf);
//   save:   output() beside its floor (cp of the file it wrote; also cp and an fsync,
//           since output() puts the archive on the disk before it replaces the old one)
//           and its peer (the card-by-card appending, each field with fprintf);
//   import: import_student() on a 1,000,000-line file, reports on the console included.
// Run in a Release build from any folder: it works in a scratch folder of its own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <new>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/scratch_folder.h"
#include "console/win32-API.h"
#include "store/Class.h"
#include "store/DRAVO.h"
#include "store/password_hash.h"

namespace {

constexpr int kCards = 100000;
constexpr int kPerList = 50;  // each card: 50 payments and 50 recharges
constexpr long kRecords = long(kCards) * kPerList * 2;
constexpr int kImportLines = 1000000;

const char* const kSites[] = {"食堂", "超市", "图书馆", "一食堂二楼", "浴室", "打印店", "校医院", "咖啡厅"};

const std::string& some_hash() {
    static const std::string h = password_hash::make("bench");
    return h;
}

// The register everything is measured on; the floor of the load is exactly this.
Node* build_register() {
    Node* root = new Node();
    root->card.change_value(0);
    for (int i = 0; i < kCards; ++i) {
        const int id = 10000000 + i * 13;
        Node* n = new Node("学生" + std::to_string(i), "计算机学院", "软件工程", "2班", id,
                           (i % 100000) / 100.0 + 0.5, i % 7 == 0, 100000000LL + id, i % 3 == 0,
                           i % 2 == 0, i % 10 == 0 ? some_hash() : std::string());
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

// The plain reader of the same format: each field with fscanf, texts into 100 bytes.
Node* peer_load() {
    Node* root = new Node();
    root->card.change_value(0);
    FILE* f = std::fopen("data/save.txt", "r");
    if (f == nullptr) return root;
    char name[100], college[100], major[100], class_num[100], password[100], site[100];
    int id, lock, indoor, activation, count, date;
    double money;
    long long num;
    while (std::fscanf(f, "%99s %99s %99s %99s %d", name, college, major, class_num, &id) == 5) {
        if (std::fscanf(f, "%lf %d %lld %d %d %99s", &money, &lock, &num, &indoor, &activation,
                        password) != 6)
            break;
        std::string pw = password;
        if (pw == "$") pw.clear();
        else if (!password_hash::is_hash(pw)) pw = password_hash::make(pw);
        Node* n = new Node(name, college, major, class_num, id, money, lock == 1, num,
                           indoor == 1, activation == 1, pw);
        add(*root, *n);
        for (int list = 0; list < 2; ++list) {
            if (std::fscanf(f, "%d", &count) != 1) break;
            Block*& head = list == 0 ? n->consume_head : n->recharge_head;
            for (int j = 0; j < count; ++j) {
                if (std::fscanf(f, "%lf %99s %d", &money, site, &date) != 3) break;
                Block* b = new Block(money, site, date);
                b->next = head;
                head = b;
                if (list == 0)
                    n->change_total_consume();
                else
                    n->change_total_recharge();
            }
        }
    }
    std::fclose(f);
    return root;
}

// The card-by-card appending with fprintf per field, file opened and closed per card.
void peer_save(Node* root) {
    std::FILE* f = std::fopen("data/peer.txt", "w");
    if (f == nullptr) return;
    std::fclose(f);
    std::vector<Node*> todo;
    if (root->rson) todo.push_back(root->rson);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        f = std::fopen("data/peer.txt", "a+");
        const Card& c = n->card;
        const Student& s = c.get_student();
        std::fprintf(f, "%s %s %s %s %d\n", s.get_name().c_str(), s.get_college().c_str(),
                     s.get_major().c_str(), s.get_class_num().c_str(), c.get_id());
        const std::string pw = c.get_password();
        std::fprintf(f, "%lf %d %lld %d %d %s\n", c.get_money(), c.get_lock() ? 1 : 0,
                     static_cast<long long>(c.get_num()), c.get_indoor() ? 1 : 0,
                     c.get_activation() ? 1 : 0, pw.empty() ? "$" : pw.c_str());
        for (int list = 0; list < 2; ++list) {
            const Block* b = list == 0 ? n->consume_head : n->recharge_head;
            const int count = list == 0 ? n->get_total_consume() : n->get_total_recharge();
            std::fprintf(f, "%d\n", count);
            for (int j = 0; j < count && b; ++j, b = b->next)
                std::fprintf(f, "%lf %s %d\n", b->get_money(), b->get_site().c_str(), b->get_date());
        }
        std::fclose(f);
        if (n->rson) todo.push_back(n->rson);
        if (n->lson) todo.push_back(n->lson);
    }
}

// Live heap bytes, counted by the program's own operator new and delete (everything the
// records hold goes through them), with the high-water mark of a section.
size_t g_live = 0, g_peak = 0;

// Peak heap of a section, above what was live when it began.
class PeakMemory {
public:
    PeakMemory() : base_(g_live) { g_peak = g_live; }
    double bytes_per_record() const { return double(g_peak - base_) / double(kRecords); }

private:
    size_t base_;
};

Node* g_register = nullptr;  // the register that is saved

void run(const char* what) {
    if (std::system(what) != 0) std::fprintf(stderr, "failed: %s\n", what);
}

// Every figure is taken on a warm heap: the parent allocated and freed a register of
// this size before (and the allocator keeps what it freed), so no figure pays for the
// first touch of fresh pages, which on a virtual machine costs more than the work.
// What a section built is freed outside the timing.
template <typename F>
void measure(benchmark::State& state, F work) {
    double per_record = 0;
    for (auto _ : state) {
        // A large request makes the allocator merge what the last section freed; done
        // here, outside the timing, for every figure alike (else the first fopen pays).
        void* volatile large = std::malloc(1 << 12);
        std::free(large);
        PeakMemory peak;
        const auto t0 = std::chrono::steady_clock::now();
        Node* built = work();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        per_record = peak.bytes_per_record();
        if (built != nullptr) delete_all(built);
    }
    state.counters["peak_B_per_record"] = per_record;
}

Node* new_sentinel() {
    Node* root = new Node();
    root->card.change_value(0);
    return root;
}

void LoadInput(benchmark::State& state) {
    measure(state, [] {
        Node* root = new_sentinel();
        input(root);
        return root;
    });
}
void LoadFloor(benchmark::State& state) {
    measure(state, [] { return build_register(); });
}
void LoadPeer(benchmark::State& state) {
    measure(state, [] { return peer_load(); });
}
void SaveOutput(benchmark::State& state) {
    measure(state, [] {
        output(g_register);
        return static_cast<Node*>(nullptr);
    });
}
void SaveFloor(benchmark::State& state) {
    measure(state, [] {
        run("cp data/save.txt data/copy.txt");
        return static_cast<Node*>(nullptr);
    });
}
void SaveFloorSynced(benchmark::State& state) {
    measure(state, [] {
        run("cp data/save.txt data/copy.txt && sync data/copy.txt");
        return static_cast<Node*>(nullptr);
    });
}
void SavePeer(benchmark::State& state) {
    measure(state, [] {
        peer_save(g_register);
        return static_cast<Node*>(nullptr);
    });
}
void Import(benchmark::State& state) {
    measure(state, [] {
        Node* root = new_sentinel();
        import_student(root);
        return root;
    });
}

struct Figure {
    double seconds = 0;
    double bytes_per_record = 0;
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            Figure& f = figures_[r.run_name.function_name];
            f.seconds = r.real_accumulated_time / double(r.iterations);
            auto m = r.counters.find("peak_B_per_record");
            if (m != r.counters.end()) f.bytes_per_record = m->second.value;
        }
    }

    void print_summary() {
        auto s = [&](const char* name) { return figures_[name].seconds; };
        std::fflush(nullptr);
        std::printf("\n%-28s %10s %10s %10s %14s\n", "figure", "seconds", "/ floor", "/ peer",
                    "peak B/record");
        auto line = [&](const char* label, const char* name, const char* floor, const char* peer) {
            std::printf("%-28s %10.3f %10.2f %10.2f %14.1f\n", label, s(name),
                        floor ? s(name) / s(floor) : 1.0, peer ? s(name) / s(peer) : 0.0,
                        figures_[name].bytes_per_record);
        };
        line("load: input", "load/input", "load/floor", "load/peer");
        line("load: floor (build only)", "load/floor", nullptr, "load/peer");
        line("load: peer (fscanf)", "load/peer", "load/floor", nullptr);
        line("save: output", "save/output", "save/floor_cp", "save/peer");
        line("save: floor (cp)", "save/floor_cp", nullptr, "save/peer");
        line("save: cp + fsync", "save/floor_cp_sync", "save/floor_cp", "save/peer");
        line("save: peer (fprintf)", "save/peer", "save/floor_cp", nullptr);
        std::printf("save: output / (cp + fsync) = %.2f\n", s("save/output") / s("save/floor_cp_sync"));
        std::printf("import: %.3f s for %d lines, %.0f ns per line\n", s("import"), kImportLines,
                    s("import") * 1e9 / kImportLines);
        std::printf("archive: %.1f MB, %d cards, %ld records\n", double(archive_bytes_) / 1e6,
                    kCards, kRecords);
    }

    long archive_bytes_ = 0;

private:
    std::map<std::string, Figure> figures_;
};

}  // namespace

void* operator new(size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    g_live += malloc_usable_size(p);
    if (g_live > g_peak) g_peak = g_live;
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
    ScratchFolder folder;
    if (!folder.ok()) return 1;

    // Keep what is freed in the heap, and warm it with a register's worth of records.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    g_register = build_register();
    output(g_register);
    delete_all(build_register());
    {
        std::FILE* f = std::fopen("data/import.txt", "w");
        for (int i = 0; i < kImportLines; ++i)
            std::fprintf(f, "学生%d 计算机学院 软件工程 2班 %d\n", i, 10000000 + i);
        std::fclose(f);
    }

    benchmark::RegisterBenchmark("load/input", LoadInput)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/floor", LoadFloor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/peer", LoadPeer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/output", SaveOutput)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/floor_cp", SaveFloor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/floor_cp_sync", SaveFloorSynced)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/peer", SavePeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import", Import)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // std::cout writes into the console stand-in; the figures go to the real output.
    std::ofstream out("/dev/stdout");
    SummaryReporter reporter;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    reporter.archive_bytes_ = long(std::filesystem::file_size("data/save.txt"));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();

    delete_all(g_register);
    return 0;
}
