// The safe replacement of a file: new files of its own, the old file's mode, no way
// through a link, leftovers of killed replacements cleared, concurrent replacements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/file_replace.h"
#include "support/scratch_dir.h"

#ifndef _WIN32  // fork, signals, resource limits, file modes and symbolic links are POSIX's
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

using test::read_file;
using test::write_file;

const char* const kFile = "data/save.txt";

bool replace_with(const std::string& bytes, KeepOld keep = KeepOld::as_bak) {
    std::string kept, why;
    return replace_file_safely(
        kFile, [&bytes](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); },
        keep, kept, why);
}

mode_t mode_of(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> data_folder() { return test::names_in("data"); }

std::string new_file_of(pid_t pid) { return std::string(kFile) + "." + std::to_string(pid) + ".new"; }

// A child that waits until it is killed.
pid_t sleeper() {
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;) pause();
    }
    return pid;
}

void end_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(FileReplace, TheNewFileTakesTheModeOfTheFileItReplacesOrTheUmask) {
    test::ScratchDir dir;
    const mode_t old_umask = umask(027);
    EXPECT_TRUE(replace_with("first\n"));
    EXPECT_EQ(mode_of(kFile), 0640u);
    umask(022);
    std::filesystem::remove(kFile);
    EXPECT_TRUE(replace_with("first\n"));
    EXPECT_EQ(mode_of(kFile), 0644u);
    ASSERT_EQ(chmod(kFile, 0600), 0);
    EXPECT_TRUE(replace_with("second\n"));
    EXPECT_EQ(mode_of(kFile), 0600u);
    EXPECT_EQ(mode_of("data/save.txt.bak"), 0600u);
    EXPECT_EQ(read_file("data/save.txt.bak"), "first\n");
    umask(old_umask);
}

TEST(FileReplace, ALinkAtTheNewFilesNameIsNotFollowed) {
    test::ScratchDir dir;
    write_file("elsewhere", "not to be touched\n");
    const std::string target = std::filesystem::absolute("elsewhere").string();
    ASSERT_EQ(symlink(target.c_str(), new_file_of(getpid()).c_str()), 0);
    EXPECT_TRUE(replace_with("archive\n"));
    EXPECT_EQ(read_file("elsewhere"), "not to be touched\n");
    EXPECT_EQ(read_file(kFile), "archive\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(kFile)));
    EXPECT_EQ(data_folder(), std::vector<std::string>{"save.txt"});
}

// A replacement killed while it writes leaves its new file behind; the next one clears
// it, and the new files of replacements still running are left alone.
TEST(FileReplace, NewFilesOfKilledReplacementsAreRemovedByTheNext) {
    test::ScratchDir dir;
    write_file(kFile, "old\n");
    fflush(nullptr);
    const pid_t killed = fork();
    if (killed == 0) {
        const rlimit no_core{0, 0}, small{4096, 4096};
        setrlimit(RLIMIT_CORE, &no_core);
        setrlimit(RLIMIT_FSIZE, &small);  // past 4 KiB the write kills the process
        replace_with(std::string(100000, 'x'));
        _exit(0);
    }
    int status = 0;
    waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_TRUE(std::filesystem::exists(new_file_of(killed)));
    EXPECT_EQ(read_file(kFile), "old\n");

    const pid_t running = sleeper();
    write_file(new_file_of(running), "being written\n");
    write_file("data/save.txt.bak." + std::to_string(killed) + ".new", "left\n");
    write_file("data/other.txt." + std::to_string(killed) + ".new", "not ours\n");
    EXPECT_TRUE(replace_with("new\n"));
    end_child(running);
    EXPECT_EQ(read_file(kFile), "new\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
    EXPECT_EQ(data_folder(),
              (std::vector<std::string>{"other.txt." + std::to_string(killed) + ".new", "save.txt",
                                        "save.txt." + std::to_string(running) + ".new",
                                        "save.txt.bak"}));
}

// The backup may be the file itself already (a link of it, as another replacement
// running at the same moment leaves it): renaming one link over the other does nothing.
TEST(FileReplace, ABackupThatIsTheFileItselfLeavesNoScratchNameBehind) {
    test::ScratchDir dir;
    write_file(kFile, "old\n");
    ASSERT_EQ(link(kFile, "data/save.txt.bak"), 0);
    EXPECT_TRUE(replace_with("new\n"));
    EXPECT_EQ(read_file(kFile), "new\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak"}));
}

// Two processes replacing one file at once: every look at it finds one whole file, and
// the last rename wins.
TEST(FileReplace, TwoProcessesReplacingAtOnceEachLeaveAWholeFile) {
    test::ScratchDir dir;
    const std::string a(200000, 'a'), b(300000, 'b'), first = "first\n";
    write_file(kFile, first);
    fflush(nullptr);
    std::vector<pid_t> writers;
    for (const std::string* bytes : {&a, &b}) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < 30; ++i)
                if (!replace_with(*bytes)) _exit(1);
            _exit(0);
        }
        writers.push_back(pid);
    }
    std::vector<int> statuses(writers.size(), -1);
    int looks = 0;
    for (bool running = true; running;) {
        const std::string seen = read_file(kFile);
        EXPECT_TRUE(seen == a || seen == b || seen == first) << seen.size() << " bytes";
        ++looks;
        running = false;
        for (size_t i = 0; i < writers.size(); ++i)
            if (statuses[i] == -1 && waitpid(writers[i], &statuses[i], WNOHANG) != writers[i]) {
                statuses[i] = -1;
                running = true;
            }
    }
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string last = read_file(kFile), kept = read_file("data/save.txt.bak");
    EXPECT_TRUE(last == a || last == b);
    EXPECT_TRUE(kept == a || kept == b || kept == first);
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak"}));
    EXPECT_GT(looks, 0);
}

}  // namespace
#endif
