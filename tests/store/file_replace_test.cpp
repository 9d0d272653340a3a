// The safe replacement of a file: new files of its own, the old file's mode, no way
// through a link, leftovers of killed replacements cleared, concurrent replacements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/file_replace.h"
#include "support/replace_short.h"
#include "support/scratch_dir.h"

#ifndef _WIN32  // fork, signals, resource limits, file modes and symbolic links are POSIX's
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>

#include "failing_calls.h"
#include "files_fixture.h"
#include "platform/posix/gbk_text.h"

namespace {

using failing_calls::Call;
using test::read_file;
using test::write_file;

const char* const kFile = "data/save.txt";

bool replace_with(const std::string& bytes, KeepOld keep = KeepOld::as_bak) {
    std::string kept, why;
    return replace_file_safely(
        kFile, [&bytes](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); },
        keep, kept, why);
}

bool replace_with_why(const std::string& bytes, std::string& why) {
    std::string kept;
    return replace_file_safely(
        kFile, [&bytes](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); },
        KeepOld::as_bak, kept, why);
}

// As the archive's writer does: a first draft, emptied, then the file itself.
bool rewrite_with(const std::string& bytes, std::string& why) {
    std::string kept;
    return replace_file_safely(
        kFile,
        [&bytes](FILE* f) {
            return std::fputs("draft", f) >= 0 && truncate_file(f) &&
                   std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        },
        KeepOld::as_bak, kept, why);
}

mode_t mode_of(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> data_folder() { return test::list_folder("data"); }

std::string new_file_of(pid_t pid) { return std::string(kFile) + "." + std::to_string(pid) + ".new"; }

// The id of a process that has ended.
pid_t dead_pid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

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

// A first file holds what its owner alone may read, whatever the umask allows.
TEST(FileReplace, TheNewFileTakesTheModeOfTheFileItReplacesOrIsItsOwnersAlone) {
    test::ScratchDir dir;
    const mode_t old_umask = umask(027);
    EXPECT_TRUE(replace_with("first\n"));
    EXPECT_EQ(mode_of(kFile), 0600u);
    umask(022);
    std::filesystem::remove(kFile);
    EXPECT_TRUE(replace_with("first\n"));
    EXPECT_EQ(mode_of(kFile), 0600u);
    ASSERT_EQ(chmod(kFile, 0644), 0);
    EXPECT_TRUE(replace_with("second\n"));
    EXPECT_EQ(mode_of(kFile), 0644u);
    EXPECT_EQ(mode_of("data/save.txt.bak"), 0644u);
    EXPECT_EQ(read_file("data/save.txt.bak"), "first\n");
    umask(old_umask);
}

// Every new file is created with no more permission than it ends with: the new file
// while it is written, and the copies that keep the old one (no hard links here), as
// the shim sees each of them when it is given its owner.
TEST(FileReplace, NoNewFileIsEverMoreOpenThanAtTheEnd) {
    const mode_t old_umask = umask(0);  // the umask takes nothing away
    {
        test::ScratchDir dir;
        mode_t while_written = 0;
        std::string kept, why;
        ASSERT_TRUE(replace_file_safely(
            kFile,
            [&while_written](FILE* f) {
                struct stat st;
                if (fstat(fileno(f), &st) == 0) while_written = st.st_mode & 07777;
                return std::fputs("first\n", f) >= 0;
            },
            KeepOld::as_bak, kept, why))
            << why;
        EXPECT_EQ(while_written, 0600u) << "a first file";
        EXPECT_EQ(mode_of(kFile), 0600u);
    }
    for (KeepOld keep : {KeepOld::as_bak, KeepOld::under_own_name}) {
        SCOPED_TRACE(keep == KeepOld::as_bak ? "as .bak" : "under a name of its own");
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        ASSERT_EQ(chmod(kFile, 0640), 0);
        int created = 0;
        {
            failing_calls::Plan plan;
            plan.fail(Call::link, EPERM, 0);
            ASSERT_TRUE(replace_with("new\n", keep));
            for (const failing_calls::Seen& s : plan.seen())
                if (s.call == Call::fchown) {
                    ++created;
                    EXPECT_EQ(s.mode & ~0640u, 0u) << std::oct << s.mode;
                }
        }
        EXPECT_EQ(created, 2) << "the new file and the copy";
        EXPECT_EQ(mode_of(kFile), 0640u);
    }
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
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.lock"}));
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
                                        "save.txt.bak", "save.txt.lock"}));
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
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak", "save.txt.lock"}));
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
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak", "save.txt.lock"}));
    EXPECT_GT(looks, 0);
}

// A link can fail with ENOENT while another process's rename replaces the file, though
// the name was never missing: the link is tried again, so the backup is still the old
// file itself, not a copy of whatever stands there by then.
TEST(FileReplace, ALinkThatARenameMeanwhileMadeFailIsTriedAgain) {
    test::ScratchDir dir;
    write_file(kFile, "old\n");
    struct stat before;
    ASSERT_EQ(stat(kFile, &before), 0);
    {
        failing_calls::Plan plan;
        plan.fail(Call::link, ENOENT, 1);
        ASSERT_TRUE(replace_with("new\n"));
    }
    struct stat bak;
    ASSERT_EQ(stat("data/save.txt.bak", &bak), 0);
    EXPECT_EQ(bak.st_ino, before.st_ino) << "a copy, not the file itself";
    EXPECT_EQ(read_file(kFile), "new\n");
}

// Each step that the system refuses fails the replacement with its reason, and leaves
// the file, its backup and the folder as they were.
TEST(FileReplace, EveryFailedStepFailsTheReplacementAndLeavesTheFileAsItWas) {
    struct Fault {
        const char* what;
        Call call;
        int error, nth;
        std::string why;
    };
    const std::string eio = std::strerror(EIO);
    const std::string fresh = "save.txt." + std::to_string(getpid()) + ".new";
    const std::vector<Fault> faults = {
        {"the look at the archive", Call::stat, EIO, 1, u8"无法查看原文件save.txt（" + eio + u8"）"},
        {"the look for a link", Call::lstat, ELOOP, 1,
         u8"无法查看原文件save.txt（" + std::string(std::strerror(ELOOP)) + u8"）"},
        {"the access check", Call::access, EIO, 1, u8"无法查看原文件save.txt（" + eio + u8"）"},
        {"the access check on a read-only file system", Call::access, EROFS, 1,
         u8"无权写入原文件save.txt（文件系统为只读）"},
        {"the owner of the new file", Call::fchown, EIO, 1, u8"无法创建新文件" + fresh + u8"（" + eio + u8"）"},
        {"the seek of the rewrite", Call::fseek, EIO, 1, u8"无法写入新文件" + fresh + u8"（" + eio + u8"）"},
        {"the sync of the new file", Call::fsync, EIO, 1, u8"无法写入新文件" + fresh + u8"（" + eio + u8"）"},
        {"the close of the new file", Call::fclose, EIO, 1, u8"无法写入新文件" + fresh + u8"（" + eio + u8"）"},
        {"the close of the backup's copy", Call::fclose, EIO, 3, u8"无法保留原文件为save.txt.bak（" + eio + u8"）"},
        {"the sync of the backup's copy", Call::fsync, ENOSPC, 2,
         u8"无法保留原文件为save.txt.bak（磁盘空间不足）"},
        {"the new file's rename", Call::rename, EACCES, 1, u8"无法替换原文件save.txt（没有权限）"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        write_file("data/save.txt.bak", "older\n");
        std::string why;
        bool replaced;
        {
            failing_calls::Plan plan;
            plan.fail(Call::link, EPERM, 0);  // the backup is a copy, which is synced too
            plan.fail(f.call, f.error, f.nth);
            replaced = rewrite_with("new\n", why);
            const auto& seen = plan.seen();
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&f](const failing_calls::Seen& s) {
                return s.call == f.call && s.failed;
            }));
        }
        EXPECT_FALSE(replaced);
        EXPECT_EQ(platform::gbk_to_utf8(why), f.why);
        EXPECT_EQ(read_file(kFile), "old\n");
        EXPECT_EQ(read_file("data/save.txt.bak"), "older\n");
        // The looks before the lock is taken leave no lock file.
        std::vector<std::string> left = {"save.txt", "save.txt.bak"};
        if (f.call != Call::stat && f.call != Call::lstat && f.call != Call::access) left.push_back("save.txt.lock");
        EXPECT_EQ(data_folder(), left);
    }
    // The same rewrite, with nothing refused, writes no draft.
    test::ScratchDir dir;
    std::string why;
    EXPECT_TRUE(rewrite_with("new\n", why)) << why;
    EXPECT_EQ(read_file(kFile), "new\n");
}

// The new file reaches the disk before it takes the old one's place, and the folder
// after the renames, so that a power cut finds the old file or the new one.
TEST(FileReplace, TheNewFileIsSyncedBeforeItsRenameAndTheFolderAfter) {
    test::ScratchDir dir;
    write_file(kFile, "old\n");
    struct stat folder;
    ASSERT_EQ(stat("data", &folder), 0);
    failing_calls::Plan plan;
    ASSERT_TRUE(replace_with("new\n"));
    const auto& seen = plan.seen();
    const auto into_place =
        std::find_if(seen.begin(), seen.end(), [](const failing_calls::Seen& s) {
            return s.call == Call::rename && s.path == new_file_of(getpid());
        });
    ASSERT_NE(into_place, seen.end());
    EXPECT_TRUE(std::any_of(seen.begin(), into_place, [](const failing_calls::Seen& s) {
        return s.call == Call::fsync && !s.folder;
    }));
    EXPECT_TRUE(std::any_of(into_place, seen.end(), [&folder](const failing_calls::Seen& s) {
        return s.call == Call::fsync && s.folder && s.ino == folder.st_ino;
    }));
}

// A new file of a process that answers EPERM (another user's, alive) is not a leftover.
TEST(FileReplace, ANewFileOfAnotherUsersProcessIsKept) {
    test::ScratchDir dir;
    const std::string theirs = new_file_of(dead_pid());
    write_file(theirs, "being written\n");
    {
        failing_calls::Plan plan;
        plan.fail(Call::kill, EPERM, 0);
        EXPECT_TRUE(replace_with("new\n"));
    }
    EXPECT_EQ(read_file(theirs), "being written\n");
    EXPECT_TRUE(replace_with("newer\n"));  // of no process: removed
    EXPECT_FALSE(std::filesystem::exists(theirs));
}

// Where hard links fail, the backup is a copy: the whole old file, past the copy's
// buffer, with its mode, under either name.
TEST(FileReplace, WhereHardLinksFailTheBackupIsTheWholeOldFile) {
    std::string old;
    for (int i = 0; i < 200000; ++i) old += char('a' + (i * 7 + i / 65536) % 26);
    for (KeepOld keep : {KeepOld::as_bak, KeepOld::under_own_name}) {
        test::ScratchDir dir;
        write_file(kFile, old);
        ASSERT_EQ(chmod(kFile, 0604), 0);
        std::string kept, why;
        {
            failing_calls::Plan plan;
            plan.fail(Call::link, EPERM, 0);
            ASSERT_TRUE(replace_file_safely(
                kFile, [](FILE* f) { return std::fputs("new\n", f) >= 0; }, keep, kept, why))
                << why;
        }
        EXPECT_EQ(kept, keep == KeepOld::as_bak ? "data/save.txt.bak" : "data/" + test::kept_archives().at(0));
        EXPECT_TRUE(read_file(kept) == old) << read_file(kept).size() << " bytes";
        EXPECT_EQ(mode_of(kept.c_str()), 0604u);
        EXPECT_EQ(read_file(kFile), "new\n");
        EXPECT_EQ(data_folder().size(), 3u) << "the file, the one kept and the lock file";
    }
}

// The archive reached through a symbolic link: the file it leads to is replaced in its
// own folder, the link stays, and the backup beside the link is a copy of what it led to.
TEST(FileReplace, ALinkedArchiveStaysLinkedAndItsFileIsReplaced) {
    struct Shape {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it leads to
        bool old_there;
    };
    const std::vector<Shape> shapes = {
        {"a relative link", {{kFile, "../synced/archive.txt"}}, true},
        {"an absolute link", {{kFile, "@/synced/archive.txt"}}, true},
        {"a link to a link", {{kFile, "hop"}, {"data/hop", "../synced/archive.txt"}}, true},
        {"a link to no file yet", {{kFile, "../synced/archive.txt"}}, false},
    };
    for (const Shape& sh : shapes) {
        for (bool links_fail : {false, true}) {
            SCOPED_TRACE(std::string(sh.what) + (links_fail ? ", no hard links" : ""));
            test::ScratchDir dir;
            std::filesystem::create_directory("synced");
            if (sh.old_there) write_file("synced/archive.txt", "old\n");
            const std::string here = std::filesystem::current_path().string();
            for (const auto& [name, to] : sh.links) {
                const std::string where = to[0] == '@' ? here + to.substr(1) : to;
                ASSERT_EQ(symlink(where.c_str(), name.c_str()), 0);
            }
            {
                failing_calls::Plan plan;
                if (links_fail) plan.fail(Call::link, EXDEV, 0);
                EXPECT_TRUE(replace_with("new\n"));
            }
            EXPECT_EQ(read_file("synced/archive.txt"), "new\n");
            for (const auto& [name, to] : sh.links)
                EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
            EXPECT_EQ(test::list_folder("synced"), (std::vector<std::string>{"archive.txt", "archive.txt.lock"}));
            std::vector<std::string> in_data = {"save.txt"};
            if (sh.links.size() > 1) in_data.insert(in_data.begin(), "hop");
            if (sh.old_there) {
                in_data.push_back("save.txt.bak");
                EXPECT_FALSE(std::filesystem::is_symlink("data/save.txt.bak"));
                EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
            }
            EXPECT_EQ(data_folder(), in_data);
        }
    }
}

// The new file takes the old one's owner and group. Where the system refuses the owner
// (a user who is not root), it still takes the group when the user is in it, and is
// otherwise the user's own; the mode is kept in every case.
TEST(FileReplace, OwnerAndGroupAreKeptAsFarAsTheSystemAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
    struct Case {
        const char* what;
        bool drop_root;
        gid_t group;  // of the old file; the user who replaces it is 1111, in group 5678
        mode_t mode;
        uid_t new_owner;
        gid_t new_group;
    };
    const std::vector<Case> cases = {
        {"root", false, 5678, 0640, 2222, 5678},
        {"a member of the file's group", true, 5678, 0664, 1111, 5678},
        {"a user outside the file's group", true, 3333, 0666, 1111, 1111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        ASSERT_EQ(chmod(".", 0755), 0);
        ASSERT_EQ(chmod("data", 0777), 0);
        write_file(kFile, "old\n");
        ASSERT_EQ(chown(kFile, 2222, c.group), 0);
        ASSERT_EQ(chmod(kFile, c.mode), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const gid_t groups[] = {5678};
            if (c.drop_root && (setgroups(1, groups) != 0 || setgid(1111) != 0 || setuid(1111) != 0))
                _exit(2);
            _exit(replace_with("new\n") ? 0 : 3);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        struct stat now, bak;
        ASSERT_EQ(stat(kFile, &now), 0);
        EXPECT_EQ(read_file(kFile), "new\n");
        EXPECT_EQ(now.st_uid, c.new_owner);
        EXPECT_EQ(now.st_gid, c.new_group);
        EXPECT_EQ(now.st_mode & 07777, c.mode);
        ASSERT_EQ(stat("data/save.txt.bak", &bak), 0);
        EXPECT_EQ(bak.st_uid, 2222u);
        EXPECT_EQ(bak.st_gid, c.group);
    }
}

// The sweep removes only new files of the program's own shape whose number could be a
// process id; every name that only looks like one is left as it was.
TEST(FileReplace, TheSweepLeavesEveryNameThatIsNotALeftoverAlone) {
    test::ScratchDir dir;
    const std::string d = std::to_string(dead_pid());
    const std::vector<std::string> alike = {
        "save.txt.20240101.new", "save.txt.4194304.new", "save.txt.0.new",
        "save.txt.0" + d + ".new", "save.txt.+" + d + ".new", "save.txt.-" + d + ".new",
        "save.txt. " + d + ".new", "save.txt." + d + " .new", "save.txt." + d + ".new.txt",
        "save.txt." + d + ".NEW", "save.txt." + d + ".new~", "save.txt." + d + "..new",
        "save.txt.." + d + ".new", "save.txt." + d + "x.new", "save.txt..new",
        "save.txt" + d + ".new", "xsave.txt." + d + ".new", "Save.txt." + d + ".new",
        "save.txt.bak.20240101.new", "save.txt.bak.bak." + d + ".new",
        "save.txt.bak." + d, "save.txt." + d, "import.txt." + d + ".new",
        "save.txt.20240101-120000.bak", "save.txt.bak", "save.txt.new",
    };
    for (const std::string& name : alike) write_file("data/" + name, name);
    std::filesystem::create_directory("data/save.txt." + d + ".new.d");
    const std::vector<std::string> leftovers = {"save.txt." + d + ".new", "save.txt.bak." + d + ".new",
                                                "save.txt.4194303.new"};
    for (const std::string& name : leftovers) write_file("data/" + name, "left\n");
    ASSERT_TRUE(replace_with("new\n"));
    for (const std::string& name : alike) EXPECT_EQ(read_file("data/" + name), name) << name;
    std::vector<std::string> expected = alike;
    expected.push_back("save.txt");
    expected.push_back("save.txt." + d + ".new.d");
    expected.push_back("save.txt.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(data_folder(), expected);
}

// Only a regular file is replaced: for anything else at the name, after its links,
// nothing is created, renamed or copied, and it stays what it was. The same for a
// backup's name that holds no regular file (a folder has its own words there).
TEST(FileReplace, OnlyARegularFileIsReplacedAndAnythingElseStaysAsItWas) {
    for (const files_test::Obstacle& o : files_test::obstacles()) {
        if (std::string(o.what).find("/dev/") != std::string::npos) continue;  // never at risk
        for (const char* at : {kFile, "data/save.txt.bak"}) {
            SCOPED_TRACE(std::string(o.what) + " at " + at);
            test::ScratchDir dir;
            const bool at_bak = std::string(at) != kFile;
            if (at_bak) write_file(kFile, "old\n");
            ASSERT_TRUE(o.make(at));
            const std::filesystem::file_type before = std::filesystem::status(at).type();
            const std::vector<std::string> data = data_folder(), here = test::list_folder(".");
            std::string kept, why;
            EXPECT_FALSE(replace_file_safely(
                kFile, [](FILE* f) { return std::fputs("new\n", f) >= 0; }, KeepOld::as_bak,
                kept, why));
            const bool linked = std::filesystem::is_symlink(at);
            const std::string shown =
                linked ? std::filesystem::read_symlink(at).string() : std::string(at).substr(5);
            const std::string reason = at_bak && o.reason != u8"该处不是普通文件"
                                           ? u8"该处有同名的文件夹"
                                           : o.reason;
            EXPECT_EQ(platform::gbk_to_utf8(why),
                      (at_bak ? u8"无法保留原文件为save.txt.bak（" : u8"无法替换原文件" + shown + u8"（") +
                          reason + u8"）");
            EXPECT_EQ(std::filesystem::status(at).type(), before);
            EXPECT_EQ(data_folder(), data);
            EXPECT_EQ(test::list_folder("."), here);
            if (at_bak) {
                EXPECT_EQ(read_file(kFile), "old\n");
            }
        }
    }
}

// In a sticky folder, a user who may not replace another user's archive leaves a second
// name of it that they cannot remove either. The retry takes a fresh name, and fails for
// the real reason again, not because the name is taken.
TEST(FileReplace, ALeftoverOfThisProcessNeverBlocksARetry) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can be the two users of a shared folder";
    test::ScratchDir dir;
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(chmod("data", 01777), 0);
    write_file(kFile, "old\n");
    write_file("data/save.txt.bak", "older\n");
    for (const char* name : {kFile, "data/save.txt.bak"}) {
        ASSERT_EQ(chown(name, 2222, 2222), 0);
        ASSERT_EQ(chmod(name, 0666), 0);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(1111) != 0 || setuid(1111) != 0) _exit(2);
        const std::string refused = u8"无法替换原文件save.txt（没有权限）";
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string kept, why;
            if (replace_with_why("new\n", why)) _exit(3);
            if (platform::gbk_to_utf8(why) != refused) {
                std::fprintf(stderr, "attempt %d: %s\n", attempt + 1, platform::gbk_to_utf8(why).c_str());
                _exit(4 + attempt);
            }
        }
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(kFile), "old\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "older\n");
}


// A lock that another process holds: the replacement waits for it that long, and then
// fails with its reason, leaving everything as it was. A lock of a process that was
// killed blocks nothing, as the system lets it go with its process.
TEST(FileReplace, ALockHeldElsewhereFailsAfterItsWaitAndAKilledHolderBlocksNothing) {
    test::ScratchDir dir;
    write_file(kFile, "old\n");
    write_file("data/save.txt.bak", "older\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open("data/save.txt.lock", O_RDONLY | O_CREAT, 0644);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "l", 1) != 1) _exit(2);
        for (;;) pause();
    }
    char locked;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    Replacement r;
    r.lock_wait_ms = 300;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(replace_file_safely(kFile, [](FILE* f) { return std::fputs("new\n", f) >= 0; }, r));
    const double waited = files_test::seconds_since(t0);
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 2.0);
    EXPECT_EQ(platform::gbk_to_utf8(r.why), u8"无法锁定文件save.txt.lock（另一个程序正在导出，请稍后再试）");
    EXPECT_EQ(read_file(kFile), "old\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "older\n");
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak", "save.txt.lock"}));

    end_child(holder);
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(replace_file_safely(kFile, [](FILE* f) { return std::fputs("new\n", f) >= 0; }, r)) << r.why;
    EXPECT_LT(files_test::seconds_since(t1), 0.25);
    EXPECT_EQ(read_file(kFile), "new\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
}

// The lock file is created readable by all and is taken only for what it is: a link at
// its name is not followed, a FIFO does not block, and neither, nor a folder, is locked
// or changed; the replacement fails at once with the reason.
TEST(FileReplace, TheLockFileIsARegularFileOfItsOwnOrTheReplacementFails) {
    {
        test::ScratchDir dir;
        const mode_t old_umask = umask(0);
        EXPECT_TRUE(replace_with("first\n"));
        umask(old_umask);
        EXPECT_EQ(mode_of("data/save.txt.lock"), 0644u);
    }
    struct Obstacle {
        const char* what;
        std::function<bool()> make;
        std::string reason;
    };
    const std::string other = u8"该处不是普通文件";
    const std::vector<Obstacle> obstacles = {
        {"a link to a file", [] { return symlink("../elsewhere", "data/save.txt.lock") == 0; }, other},
        {"a link to nothing", [] { return symlink("../nowhere", "data/save.txt.lock") == 0; }, other},
        {"a FIFO", [] { return mkfifo("data/save.txt.lock", 0644) == 0; }, other},
        {"a folder", [] { return std::filesystem::create_directory("data/save.txt.lock"); },
         u8"该处是文件夹，不是普通文件"},
    };
    for (const Obstacle& o : obstacles) {
        SCOPED_TRACE(o.what);
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        write_file("elsewhere", "not to be touched\n");
        ASSERT_TRUE(o.make());
        const std::filesystem::file_type before = std::filesystem::symlink_status("data/save.txt.lock").type();
        std::string why;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(replace_with_why("new\n", why));
        EXPECT_LT(files_test::seconds_since(t0), 1.0);
        EXPECT_EQ(platform::gbk_to_utf8(why), u8"无法锁定文件save.txt.lock（" + o.reason + u8"）");
        EXPECT_EQ(std::filesystem::symlink_status("data/save.txt.lock").type(), before);
        EXPECT_EQ(read_file("elsewhere"), "not to be touched\n");
        EXPECT_FALSE(std::filesystem::exists("nowhere"));
        EXPECT_EQ(read_file(kFile), "old\n");
        EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.lock"}));
    }
}

// The backup takes its name only once the new file is in place: where the new file's
// rename fails, the backup is byte for byte as it was; where the backup's rename fails
// after it, the new file stays in place, the old one is kept under a name of its own,
// and the replacement says why it is no backup.
TEST(FileReplace, TheBackupIsReplacedOnlyOnceTheNewFileIsInPlace) {
    const std::string pid = std::to_string(getpid());
    for (const bool backup_refused : {false, true}) {
        SCOPED_TRACE(backup_refused ? "the backup's rename fails" : "the new file's rename fails");
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        write_file("data/save.txt.bak", "older\n");
        Replacement r;
        bool replaced;
        {
            failing_calls::Plan plan;
            plan.fail_path(Call::rename, EIO, (backup_refused ? "save.txt.bak." : "save.txt.") + pid + ".new");
            replaced = replace_file_safely(kFile, [](FILE* f) { return std::fputs("new\n", f) >= 0; }, r);
        }
        EXPECT_EQ(read_file("data/save.txt.bak"), "older\n");
        const std::vector<std::string> kept = test::kept_archives();
        if (backup_refused) {
            EXPECT_TRUE(replaced) << r.why;
            EXPECT_EQ(read_file(kFile), "new\n");
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(r.kept, "data/" + kept[0]);
            EXPECT_EQ(read_file(r.kept), "old\n");
            EXPECT_EQ(r.bak_refused, std::strerror(EIO));
        } else {
            EXPECT_FALSE(replaced);
            EXPECT_EQ(platform::gbk_to_utf8(r.why), u8"无法替换原文件save.txt（" + std::string(std::strerror(EIO)) + u8"）");
            EXPECT_EQ(read_file(kFile), "old\n");
            EXPECT_TRUE(kept.empty());
        }
        EXPECT_EQ(data_folder().size(), backup_refused ? 4u : 3u) << "no scratch name left";
    }
}

// In a sticky folder, files of another user at this process's own new names, which it
// can neither remove nor use, block no replacement: each takes a fresh name.
TEST(FileReplace, AnotherUsersFilesAtThisProcesssNamesBlockNoReplacement) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can be the two users of a shared folder";
    test::ScratchDir dir;
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(chmod("data", 01777), 0);
    write_file(kFile, "old\n");
    ASSERT_EQ(chown(kFile, 1111, 1111), 0);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        char c;
        if (read(go[0], &c, 1) != 1 || setgid(1111) != 0 || setuid(1111) != 0) _exit(2);
        for (const char* bytes : {"new\n", "newer\n"}) {
            std::string why;
            if (!replace_with_why(bytes, why)) {
                std::fprintf(stderr, "%s: %s\n", bytes, platform::gbk_to_utf8(why).c_str());
                _exit(3);
            }
            // Never another file at the scratch name taken for the backup.
            if (read_file("data/save.txt.bak") != (bytes[3] == '\n' ? "old\n" : "new\n")) _exit(4);
        }
        _exit(0);
    }
    const std::vector<std::string> theirs = {"data/save.txt." + std::to_string(pid) + ".new",
                                             "data/save.txt.bak." + std::to_string(pid) + ".new"};
    for (const std::string& name : theirs) {
        write_file(name, "not yours\n");
        ASSERT_EQ(chown(name.c_str(), 2222, 2222), 0);
        ASSERT_EQ(chmod(name.c_str(), 0644), 0);
    }
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(kFile), "newer\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "new\n");
    for (const std::string& name : theirs) EXPECT_EQ(read_file(name), "not yours\n") << name;
}

// Where hard links fail, the backup is a copy of exactly the bytes that were looked at:
// a file cut short since fails the replacement, which keeps nothing; a file grown since
// gives its first bytes only. Under either name.
TEST(FileReplace, ACopyTakesExactlyTheBytesLookedAtOrFails) {
    const std::string old(100000, 'o');
    for (KeepOld keep : {KeepOld::as_bak, KeepOld::under_own_name}) {
        for (const bool cut : {true, false}) {
            SCOPED_TRACE(std::string(cut ? "cut short" : "grown") +
                         (keep == KeepOld::as_bak ? ", as .bak" : ", under a name of its own"));
            test::ScratchDir dir;
            write_file(kFile, old);
            write_file("data/save.txt.bak", "older\n");
            Replacement r;
            r.keep = keep;
            bool replaced;
            {
                failing_calls::Plan plan;
                plan.fail(Call::link, EPERM, 0);
                // The first read is the copy's, once the file was looked at.
                plan.before(Call::read, [cut](int nth) {
                    if (nth != 1) return;
                    if (cut) {
                        ASSERT_EQ(truncate(kFile, 5000), 0);
                    } else {
                        FILE* f = std::fopen(kFile, "ab");
                        std::fputs("grown\n", f);
                        std::fclose(f);
                    }
                });
                replaced = replace_file_safely(kFile, [](FILE* f) { return std::fputs("new\n", f) >= 0; }, r);
            }
            EXPECT_EQ(read_file("data/save.txt.bak"), keep == KeepOld::as_bak && !cut ? old : "older\n");
            if (cut) {
                EXPECT_FALSE(replaced);
                EXPECT_EQ(r.kept, "");
                EXPECT_EQ(std::regex_replace(platform::gbk_to_utf8(r.why), std::regex("[0-9]{8}-[0-9]{6}"), "<when>"),
                          u8"无法保留原文件为save.txt" + std::string(keep == KeepOld::as_bak ? ".bak" : ".<when>.bak") +
                              u8"（" + std::strerror(EIO) + u8"）");
                EXPECT_EQ(read_file(kFile), old.substr(0, 5000));
                EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak", "save.txt.lock"}));
            } else {
                EXPECT_TRUE(replaced) << r.why;
                EXPECT_EQ(read_file(r.kept), old);
                EXPECT_EQ(read_file(kFile), "new\n");
            }
        }
    }
}

// The archive linked into another folder: new files that dead processes left beside
// the link are swept too, as well as those beside the file it leads to.
TEST(FileReplace, LeftoversBesideALinkAreSweptToo) {
    test::ScratchDir dir;
    std::filesystem::create_directory("synced");
    write_file("synced/archive.txt", "old\n");
    ASSERT_EQ(symlink("../synced/archive.txt", kFile), 0);
    const std::string d = std::to_string(dead_pid());
    const std::vector<std::string> leftovers = {"data/save.txt." + d + ".new", "data/save.txt.bak." + d + ".new",
                                                "data/save.txt.bak." + d + "-2.new",
                                                "synced/archive.txt." + d + ".new"};
    for (const std::string& name : leftovers) write_file(name, "left\n");
    ASSERT_TRUE(replace_with("new\n"));
    for (const std::string& name : leftovers) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak"}));
    EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
}

// A symbolic link at the backup's name is left alone, even one to a regular file: the
// name is looked at without following it, and nothing is replaced.
TEST(FileReplace, ALinkAtTheBackupsNameIsLeftAlone) {
    test::ScratchDir dir;
    write_file(kFile, "old\n");
    write_file("precious", "not to be touched\n");
    ASSERT_EQ(symlink("../precious", "data/save.txt.bak"), 0);
    std::string why;
    EXPECT_FALSE(replace_with_why("new\n", why));
    EXPECT_EQ(platform::gbk_to_utf8(why), u8"无法保留原文件为save.txt.bak（该处不是普通文件）");
    EXPECT_TRUE(std::filesystem::is_symlink("data/save.txt.bak"));
    EXPECT_EQ(read_file("precious"), "not to be touched\n");
    EXPECT_EQ(read_file(kFile), "old\n");
    EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak"}));
}

// ---------------------------------------------------------------------------
// The rarer paths: set-id bits, the dated copy of a failed replacement, chains of
// links, owners the system cannot give, and the syncs of a linked archive's folders.

// The set-user-id, set-group-id and sticky bits are part of the mode kept.
TEST(FileReplace, SetIdAndStickyBitsAreKept) {
    for (mode_t mode : {mode_t(02640), mode_t(04750), mode_t(01604)}) {
        SCOPED_TRACE(mode);
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        ASSERT_EQ(chmod(kFile, mode), 0);
        if (mode_of(kFile) != mode) GTEST_SKIP() << "the system does not keep these bits here";
        EXPECT_TRUE(replace_with("new\n"));
        EXPECT_EQ(read_file(kFile), "new\n");
        EXPECT_EQ(mode_of(kFile), mode);
    }
}

// Keeping the old file under a name of its own, a step that fails leaves no copy of it
// behind, and no name that the next export would have to step over.
TEST(FileReplace, AFailedReplacementThatKeepsTheOldFileUnderItsOwnNameLeavesNoCopy) {
    struct Fault {
        const char* what;
        bool links_fail;  // the copy is then a file written and synced of its own
        Call call;
        int error, nth;
        std::string why;
    };
    const std::vector<Fault> faults = {
        {"the new file's rename, the old one linked", false, Call::rename, EACCES, 1,
         u8"无法替换原文件save.txt（没有权限）"},
        {"the new file's rename, the old one copied", true, Call::rename, EACCES, 1,
         u8"无法替换原文件save.txt（没有权限）"},
        {"the sync of the copy", true, Call::fsync, ENOSPC, 2,
         u8"无法保留原文件为save.txt.<when>.bak（磁盘空间不足）"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        write_file("data/save.txt.bak", "older\n");
        std::string kept = "stale", why;
        bool replaced;
        {
            failing_calls::Plan plan;
            if (f.links_fail) plan.fail(Call::link, EPERM, 0);
            plan.fail(f.call, f.error, f.nth);
            replaced = replace_file_safely(
                kFile, [](FILE* out) { return std::fputs("new\n", out) >= 0; },
                KeepOld::under_own_name, kept, why);
        }
        EXPECT_FALSE(replaced);
        EXPECT_EQ(kept, "");
        // The dated name that was tried, its date and time aside.
        EXPECT_EQ(std::regex_replace(platform::gbk_to_utf8(why), std::regex("[0-9]{8}-[0-9]{6}"), "<when>"),
                  f.why);
        EXPECT_EQ(read_file(kFile), "old\n");
        EXPECT_EQ(read_file("data/save.txt.bak"), "older\n");
        EXPECT_EQ(data_folder(), (std::vector<std::string>{"save.txt", "save.txt.bak", "save.txt.lock"}));
    }
}

// A chain of links is followed as far as the system's own open follows one (40 links on
// Linux); one link more fails with the system's reason, and the file stays as it was.
TEST(FileReplace, AChainOfLinksIsFollowedAsFarAsTheSystemFollowsOne) {
    for (int links : {40, 41}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        test::ScratchDir dir;
        write_file("data/archive.txt", "old\n");
        for (int i = 0; i < links; ++i) {
            const std::string name = i == 0 ? kFile : "data/hop" + std::to_string(i);
            const std::string to = i + 1 == links ? "archive.txt" : "hop" + std::to_string(i + 1);
            ASSERT_EQ(symlink(to.c_str(), name.c_str()), 0);
        }
        FILE* through = std::fopen(kFile, "rb");
        const int open_error = errno;
        if (through != nullptr) std::fclose(through);
        std::string kept, why;
        const bool replaced = replace_file_safely(
            kFile, [](FILE* out) { return std::fputs("new\n", out) >= 0; }, KeepOld::as_bak, kept, why);
        if (links <= 40) {
            EXPECT_NE(through, nullptr);
            EXPECT_TRUE(replaced) << why;
            EXPECT_EQ(read_file("data/archive.txt"), "new\n");
            EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
            EXPECT_TRUE(std::filesystem::is_symlink(kFile));
        } else {
            EXPECT_EQ(through, nullptr);
            EXPECT_EQ(open_error, ELOOP);
            EXPECT_FALSE(replaced);
            EXPECT_EQ(platform::gbk_to_utf8(why),
                      u8"无法查看原文件save.txt（" + std::string(std::strerror(ELOOP)) + u8"）");
            EXPECT_EQ(read_file("data/archive.txt"), "old\n");
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("data/save.txt.bak")));
        }
    }
}

// Where the system gives the new file neither the old one's owner nor its group, as for
// an id that the user namespace does not map (EINVAL) or a user who may not (EPERM), the
// file stays the saving user's own, with the old file's mode, and the export goes on.
TEST(FileReplace, AnOwnerTheSystemCannotGiveLeavesTheFileTheSaversOwn) {
    for (int error : {EPERM, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        test::ScratchDir dir;
        write_file(kFile, "old\n");
        if (geteuid() == 0) {
            ASSERT_EQ(chown(kFile, 2222, 3333), 0);
        }
        ASSERT_EQ(chmod(kFile, 0640), 0);
        bool replaced;
        {
            failing_calls::Plan plan;
            plan.fail(Call::fchown, error, 0);
            replaced = replace_with("new\n");
            const auto& seen = plan.seen();
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const failing_calls::Seen& s) {
                return s.call == Call::fchown && s.failed;
            }));
        }
        EXPECT_TRUE(replaced);
        EXPECT_EQ(read_file(kFile), "new\n");
        struct stat now;
        ASSERT_EQ(stat(kFile, &now), 0);
        EXPECT_EQ(now.st_uid, geteuid());
        EXPECT_EQ(now.st_gid, getegid());
        EXPECT_EQ(now.st_mode & 07777, 0640u);
        EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
    }
}

// The archive linked into another folder: the new file is renamed in the folder of the
// link's target and the backup beside the link, so both folders are synced after the
// renames.
TEST(FileReplace, ALinkedArchiveSyncsTheFoldersOfBothTheLinkAndItsTarget) {
    test::ScratchDir dir;
    std::filesystem::create_directory("synced");
    write_file("synced/archive.txt", "old\n");
    ASSERT_EQ(symlink("../synced/archive.txt", kFile), 0);
    struct stat data, synced;
    ASSERT_EQ(stat("data", &data), 0);
    ASSERT_EQ(stat("synced", &synced), 0);
    failing_calls::Plan plan;
    ASSERT_TRUE(replace_with("new\n"));
    EXPECT_EQ(read_file("synced/archive.txt"), "new\n");
    EXPECT_EQ(read_file("data/save.txt.bak"), "old\n");
    // The new file is renamed into place first, then the old one to the backup's name.
    const auto& seen = plan.seen();
    const auto last_rename = std::find_if(seen.rbegin(), seen.rend(), [](const failing_calls::Seen& s) {
        return s.call == Call::rename;
    });
    ASSERT_NE(last_rename, seen.rend());
    const std::string scratch = "save.txt.bak." + std::to_string(getpid()) + ".new";
    ASSERT_GE(last_rename->path.size(), scratch.size());
    EXPECT_EQ(last_rename->path.substr(last_rename->path.size() - scratch.size()), scratch);
    const auto into_place = last_rename.base() - 1;
    for (const struct stat* folder : {&data, &synced}) {
        EXPECT_TRUE(std::any_of(into_place, seen.end(), [folder](const failing_calls::Seen& s) {
            return s.call == Call::fsync && s.folder && s.ino == folder->st_ino;
        })) << (folder == &data ? "data" : "synced");
    }
}

}  // namespace
#endif
