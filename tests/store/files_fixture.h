// A register of its own in a scratch working folder with data/ inside, and readable
// snapshots of what a register holds.
#ifndef TESTS_STORE_FILES_FIXTURE_H
#define TESTS_STORE_FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#endif

#include "capture.h"
#include "store/Class.h"
#include "screens/archive_boxes.h"
#include "store/DRAVO.h"
#include "support/archive_reset.h"
#include "support/cards.h"
#include "support/console_test.h"
#include "support/scratch_dir.h"

namespace files_test {

using test::add_card;
using test::make_sentinel;
using test::nodes_below;
using test::push_record;
using test::read_file;
using test::read_text_file;
using test::write_text_file;
using test::Record;
using test::records;
using test::ScratchDir;
using test::write_file;

struct CardView {
    std::string name, college, major, class_num, password;
    int id, student_id;
    double money;
    bool lock, indoor, activation;
    int64_t num;
    int total_consume, total_recharge;
    std::vector<Record> consume, recharge;  // head first

    auto key() const {
        return std::tie(id, name, college, major, class_num, num, password, money, lock, indoor,
                        activation, total_consume, total_recharge);
    }
    bool operator==(const CardView& o) const {
        return key() == o.key() && student_id == o.student_id && consume == o.consume &&
               recharge == o.recharge;
    }
    bool operator<(const CardView& o) const { return key() < o.key(); }
};

inline CardView view(const Node* n) {
    const Card& c = n->card;
    const Student& s = c.get_student();
    return {s.get_name(),     s.get_college(),      s.get_major(),       s.get_class_num(),
            c.get_password(), c.get_id(),           s.get_id(),          c.get_money(),
            c.get_lock(),     c.get_indoor(),       c.get_activation(),  c.get_num(),
            n->get_total_consume(), n->get_total_recharge(), records(n->consume_head),
            records(n->recharge_head)};
}

// The cards below the sentinel, sorted, so registers of different shapes compare.
inline std::vector<CardView> cards(Node* sentinel) {
    std::vector<CardView> v;
    for (Node* n : nodes_below(sentinel)) v.push_back(view(n));
    std::sort(v.begin(), v.end());
    return v;
}

inline std::vector<CardView> reversed_lists(std::vector<CardView> v) {
    for (CardView& c : v) {
        std::reverse(c.consume.begin(), c.consume.end());
        std::reverse(c.recharge.begin(), c.recharge.end());
    }
    return v;
}

// Registers made by a test, freed after it.
class Registers {
public:
    Registers() = default;
    Registers(const Registers&) = delete;
    Registers& operator=(const Registers&) = delete;
    ~Registers() {
        for (Node* s : made_) delete_all(s);
    }
    Node* fresh() {
        made_.push_back(make_sentinel());
        return made_.back();
    }

private:
    std::vector<Node*> made_;
};

// The console is the scripted one, so a test sees the message boxes in `dev.boxes`.
class ScratchFolder : public test::ConsoleTest {
protected:
    ScratchFolder() { test::forget_archive(); }

    Node* fresh_register() { return registers_.fresh(); }

    void load(Node* into) {
        CoutCapture quiet;
        load_archive(into);
    }

    ScratchDir dir_;
    Registers registers_;
    Node* root_ = registers_.fresh();
};

#ifndef _WIN32
// Runs `body` in a child process and answers its wait status; the child's findings come
// back through its exit code. A child still running after `seconds` is ended by SIGALRM.
inline int in_child(const std::function<int()>& body, unsigned seconds = 0) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        _exit(body());
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// What may stand at a data file's name without being a regular file, and the words the
// program gives for it.
struct Obstacle {
    const char* what;
    std::function<bool(const std::string&)> make;  // at the path given
    std::string reason;
};

inline std::vector<Obstacle> obstacles() {
    const auto link_to = [](const std::string& to, const std::string& at) {
        return symlink(to.c_str(), at.c_str()) == 0;
    };
    const auto fifo = [](const std::string& at) { return mkfifo(at.c_str(), 0666) == 0; };
    const std::string other = u8"该处不是普通文件", folder = u8"该处是文件夹，不是普通文件";
    return {
        {"a FIFO", fifo, other},
        {"a link to /dev/zero", [link_to](const std::string& at) { return link_to("/dev/zero", at); },
         other},
        {"a link to a FIFO",
         [link_to, fifo](const std::string& at) {
             return fifo("fifo") && link_to(std::filesystem::absolute("fifo").string(), at);
         },
         other},
        {"a socket",
         [](const std::string& at) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strncpy(addr.sun_path, at.c_str(), sizeof addr.sun_path - 1);
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
             if (fd >= 0) close(fd);
             return made;
         },
         other},
        {"a folder", [](const std::string& at) { return std::filesystem::create_directory(at); },
         folder},
    };
}

// Caps this process's address space at what it maps now and `mib` MiB more, so that
// a reader whose memory grows with its file fails long before the file's end.
inline void limit_memory(long mib) {
    long now_kib = 0;
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmSize: %ld kB", &now_kib) == 1) break;
    if (status != nullptr) std::fclose(status);
    const rlim_t most = rlim_t(now_kib + mib * 1024) * 1024;
    const rlimit cap{most, most};
    setrlimit(RLIMIT_AS, &cap);
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The processor time, user and system, of the children waited for so far.
inline double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Puts a sparse file of 1 GiB of NUL bytes at `path` and runs `read` on it in a child
// whose memory may grow by 256 MiB at most: it must end within a few seconds of
// processor time (so that a loaded machine does not fail it), and within 20 s in all,
// and answer 0 (its findings as an exit code).
inline void expect_endless_file_read_at_once(const std::string& path, const std::function<int()>& read) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), off_t(1) << 30), 0);  // sparse: no disk taken
    std::fclose(f);
    const double cpu0 = children_cpu_seconds();
    const int status = in_child(
        [&read] {
            limit_memory(256);
            return read();
        },
        20);
    EXPECT_LT(children_cpu_seconds() - cpu0, 5.0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace files_test

#endif
