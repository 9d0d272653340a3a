// The archive and import files at size: 100,000 cards holding 10,000,000 records.
//   load:    input() beside its floor (the same cards and records made with the record
//            classes, nothing read) and its peer (a reader taking each field with fscanf);
//   save:    output() beside its floor (cp of the file it wrote, and cp with an fsync,
//            since output() puts the archive on the disk before it replaces the old one)
//            and its peer (the card-by-card appending, each field with fprintf);
//   process: import_student() on 100k, 1M and 2M lines, and input() beside its floor,
//            each as a whole process (bench_process), reports on the console included.
// Every figure is repeated, the repetitions of all figures run interleaved in a random
// order, and the summary gives medians. Run in a Release build from the build folder:
// it works in a scratch folder of its own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/scratch_folder.h"
#include "bench_common.h"
#include "console/win32-API.h"
#include "store/password_hash.h"

extern char** environ;

namespace {

using bench::kCards;
using bench::kRecords;

const int kImportLines[] = {100000, 1000000, 2000000};

const std::string& some_hash() {
    static const std::string h = password_hash::make("bench");
    return h;
}

// The plain reader of the same format: each field with fscanf, texts into 100 bytes.
Node* peer_load() {
    Node* root = bench::new_sentinel();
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
            for (int j = 0; j < count; ++j) {
                if (std::fscanf(f, "%lf %99s %d", &money, site, &date) != 3) break;
                bench::push_record(n, list == 0, new Block(money, site, date));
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
        const std::string& pw = c.get_password();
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
// records hold goes through them, the record arena's chunks too), with the high-water
// mark of a section.
size_t g_live = 0, g_peak = 0;

void count_in(void* p) {
    g_live += malloc_usable_size(p);
    if (g_live > g_peak) g_peak = g_live;
}

// Peak heap of a section, above what was live when it began.
class PeakMemory {
public:
    PeakMemory() : base_(g_live) { g_peak = g_live; }
    double bytes_per_record() const { return double(g_peak - base_) / double(kRecords); }

private:
    size_t base_;
};

Node* g_register = nullptr;  // the register that is saved
std::string g_process;       // the bench_process program

void run(const char* what) {
    if (std::system(what) != 0) std::fprintf(stderr, "failed: %s\n", what);
}

// Every in-process figure is taken on a warm heap: the parent allocated and freed a
// register of this size before, so no figure pays for the first touch of fresh pages.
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

// One whole bench_process run in a folder; its peak resident size counts against the
// records, or the lines of an import.
void measure_process(benchmark::State& state, std::vector<std::string> args, long records) {
    args.insert(args.begin(), g_process);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    double per_record = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, g_process.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("bench_process failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        long peak_kB = 0;
        std::ifstream(args[2] + "/peak_kB") >> peak_kB;
        per_record = double(peak_kB) * 1024 / double(records);
    }
    state.counters["peak_B_per_record"] = per_record;
}

void LoadInput(benchmark::State& state) {
    measure(state, [] {
        Node* root = bench::new_sentinel();
        input(root);
        return root;
    });
}
void LoadFloor(benchmark::State& state) {
    measure(state, [] { return bench::build_register(some_hash()); });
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

std::string import_folder(int lines) { return "import_" + std::to_string(lines); }

struct Figure {
    double seconds = 0;
    double bytes_per_record = 0;
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median" ||
                r.iterations == 0)
                continue;
            Figure& f = figures_[r.run_name.function_name];
            f.seconds = r.real_accumulated_time / double(r.iterations);
            auto m = r.counters.find("peak_B_per_record");
            if (m != r.counters.end()) f.bytes_per_record = m->second.value;
        }
    }

    void print_summary() {
        auto s = [&](const std::string& name) { return figures_[name].seconds; };
        std::fflush(nullptr);
        std::printf("\nmedians of interleaved repetitions\n");
        std::printf("%-30s %10s %10s %14s\n", "figure", "seconds", "ratio", "peak B/record");
        auto line = [&](const char* label, const char* name, const char* against) {
            std::printf("%-30s %10.3f %10.2f %14.1f\n", label, s(name),
                        against ? s(name) / s(against) : 1.0, figures_[name].bytes_per_record);
        };
        line("load: input / floor", "load/input", "load/floor");
        line("load: floor (build only)", "load/floor", nullptr);
        line("load: peer (fscanf) / floor", "load/peer", "load/floor");
        line("save: output / (cp + fsync)", "save/output", "save/floor_cp_sync");
        line("save: cp + fsync / cp", "save/floor_cp_sync", "save/floor_cp");
        line("save: cp", "save/floor_cp", nullptr);
        line("save: peer (fprintf) / output", "save/peer", "save/output");
        line("process: input / floor", "process/input", "process/floor");
        line("process: floor", "process/floor", nullptr);
        double first = 0;
        for (int lines : kImportLines) {
            const double per_line = s("process/import/" + std::to_string(lines)) / lines;
            if (first == 0) first = per_line;
            std::printf("process: import %7d lines %8.3f s %6.0f ns/line %5.2f x per line of "
                        "%d, peak %.0f B/line\n",
                        lines, per_line * lines, per_line * 1e9, per_line / first, kImportLines[0],
                        figures_["process/import/" + std::to_string(lines)].bytes_per_record);
        }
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
    count_in(p);
    return p;
}
void* operator new(size_t n, std::align_val_t a) {
    void* p = std::aligned_alloc(size_t(a), (n + size_t(a) - 1) / size_t(a) * size_t(a));
    if (p == nullptr) throw std::bad_alloc();
    count_in(p);
    return p;
}
void uncount_and_free(void* p) {
    if (p == nullptr) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p) noexcept { uncount_and_free(p); }
void operator delete(void* p, size_t) noexcept { uncount_and_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncount_and_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { uncount_and_free(p); }

int main(int argc, char** argv) {
    g_process = (std::filesystem::absolute(argv[0]).parent_path() / "bench_process").string();
    ScratchFolder folder;
    if (!folder.ok()) return 1;

    // Keep what is freed in the heap, and warm it with a register's worth of records.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    g_register = bench::build_register(some_hash());
    output(g_register);
    delete_all(bench::build_register(some_hash()));
    std::filesystem::create_directories("load/data");
    std::filesystem::copy_file("data/save.txt", "load/data/save.txt");
    for (int lines : kImportLines) {
        std::filesystem::create_directories(import_folder(lines) + "/data");
        std::FILE* f = std::fopen((import_folder(lines) + "/data/import.txt").c_str(), "w");
        for (int i = 0; i < lines; ++i)
            std::fprintf(f, "学生%d 计算机学院 软件工程 2班 %d\n", i, 10000000 + i);
        std::fclose(f);
    }

    auto add = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    add(benchmark::RegisterBenchmark("load/input", LoadInput));
    add(benchmark::RegisterBenchmark("load/floor", LoadFloor));
    add(benchmark::RegisterBenchmark("load/peer", LoadPeer));
    add(benchmark::RegisterBenchmark("save/output", SaveOutput));
    add(benchmark::RegisterBenchmark("save/floor_cp", SaveFloor));
    add(benchmark::RegisterBenchmark("save/floor_cp_sync", SaveFloorSynced));
    add(benchmark::RegisterBenchmark("save/peer", SavePeer));
    add(benchmark::RegisterBenchmark("process/input", measure_process,
                                     std::vector<std::string>{"input", "load"}, kRecords));
    add(benchmark::RegisterBenchmark("process/floor", measure_process,
                                     std::vector<std::string>{"floor", "load", some_hash()}, kRecords));
    for (int lines : kImportLines)
        add(benchmark::RegisterBenchmark(("process/import/" + std::to_string(lines)).c_str(),
                                         measure_process,
                                         std::vector<std::string>{"import", import_folder(lines)},
                                         long(lines)));
    bench::initialize_interleaved(argc, argv);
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
