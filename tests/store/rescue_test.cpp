// The rescue file: written only when the register holds what no archive on disk holds, in
// the archive's own format, under a fresh dated name, with the archive's mode, and never
// at the cost of a file that stands there.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "failing_calls.h"
#include "files_fixture.h"
#include "platform/console_api.h"
#include "store/register_dirty.h"
#include "store/rescue.h"

using namespace files_test;

namespace {

// The archive the register loads and exports; the names of rescue files start with its file name.
const char* const kSave = "data/save.txt";

// Two cards in the archive format; the second holds a plain password, which the load hashes
// without that counting as a change, as the first case below expects.
const std::string kArchive =
    "Li CS SE 2001 20200001\n0.000000 0 120200001 0 1 $\n0\n0\n"
    "Wang CS SE 2001 20200002\n5.000000 0 120200002 0 1 plainpw\n0\n0\n";

// Every file under data/ with its bytes.
std::map<std::string, std::string> data_files() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator("data"))
        files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

// Names in data/ ending in .rescue; the length test leaves out a bare ".rescue" and keeps the
// compare in range.
std::vector<std::string> rescue_names() {
    std::vector<std::string> names;
    for (const std::string& n : test::list_folder("data"))
        if (n.size() > 7 && n.compare(n.size() - 7, 7, ".rescue") == 0) names.push_back(n);
    return names;
}

// Local time as YYYYmmdd-HHMMSS, the stamp in a rescue file's name, so a test can take the names
// the rescue would choose.
std::string stamp_at(std::time_t t) {
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::localtime(&t));
    return buf;
}

class RescueFile : public ScratchFolder {
protected:
    // Each test starts with the register marked clean, so only what the test itself changes is
    // unsaved.
    RescueFile() { mark_register_clean(); }

    // A register of its own with the archive loaded whole, as at a start.
    Node* loaded() {
        test::forget_archive();
        Node* root = fresh_register();
        write_text_file(kSave, kArchive);
        load(root);
        EXPECT_EQ(nodes_below(root).size(), 2u);
        EXPECT_TRUE(dev.boxes.empty());
        return root;
    }
};

TEST_F(RescueFile, ComesOnlyWhenTheRegisterHoldsWhatNoArchiveHolds) {
    struct Case {
        const char* what;
        std::function<void(Node*)> change;  // after the load
        bool rescued;
    };
    const auto card = [](Node* root) { return find(*root, 20200001); };
    // Each case changes the freshly loaded register in one way; only doing nothing and exporting
    // after a change leave nothing to rescue.
    const Case cases[] = {
        {"nothing changed since the load (old passwords hashed by it)", [](Node*) {}, false},
        {"changed, then exported", [card](Node* r) { card(r)->card.change_money(9); ASSERT_TRUE(export_archive(r)); }, false},
        {"a new student", [](Node* r) { add_card(r, "New", 20200003); }, true},
        {"a recharge", [card](Node* r) { card(r)->card.change_money(100); push_record(card(r), false, 100, "bank", 20200701); }, true},
        {"a payment's record alone", [card](Node* r) { push_record(card(r), true, 1, "shop", 20200702); }, true},
        {"the library gate", [card](Node* r) { card(r)->card.change_indoor(); }, true},
        {"a password set", [card](Node* r) { card(r)->card.change_password("123456"); }, true},
        {"a card frozen", [card](Node* r) { card(r)->card.change_lock(); }, true},
        {"a card reissued", [card](Node* r) { card(r)->card.change_num(220200001); }, true},
        {"a card activated", [](Node* r) { find(*r, 20200002)->card.change_activation(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Node* root = loaded();
        c.change(root);
        // A snapshot of data/, so a nothing_new answer can be shown to have written nothing at
        // all.
        const auto before = data_files();
        const Rescue r = write_rescue(root);
        if (!c.rescued) {
            EXPECT_EQ(r.outcome, Rescue::Outcome::nothing_new);
            EXPECT_EQ(data_files(), before);
            continue;
        }
        // Exactly one rescue file appears, and it is the one the result names.
        ASSERT_EQ(r.outcome, Rescue::Outcome::written) << r.why;
        ASSERT_EQ(rescue_names().size(), 1u);
        EXPECT_EQ(std::filesystem::path(r.name).filename().string(), rescue_names()[0]);
        // The archive's own bytes, as an export writes them; and they load whole.
        const std::string rescued = read_file(r.name);
        // The rescue leaves the archive as it was; an export made afterwards must then give the
        // rescue's exact bytes.
        EXPECT_EQ(read_file(kSave), before.at("save.txt"));
        ASSERT_TRUE(export_archive(root));
        EXPECT_EQ(rescued, read_file(kSave));
        // With the rescue in the archive's place, a load into a new register must raise no message
        // box and give back the same cards.
        std::filesystem::rename(r.name, kSave);
        test::forget_archive();
        Node* again = fresh_register();
        dev.boxes.clear();
        load(again);
        EXPECT_TRUE(dev.boxes.empty());
        EXPECT_EQ(cards(again), cards(root));
    }
}

TEST_F(RescueFile, ANonEmptyRegisterNeverWrittenIsRescuedAnEmptyOneIsNot) {
    // A register with no cards, or no register at all, has nothing to rescue; one card never
    // written makes a rescue due.
    EXPECT_EQ(write_rescue(root_).outcome, Rescue::Outcome::nothing_new);
    EXPECT_EQ(write_rescue(nullptr).outcome, Rescue::Outcome::nothing_new);
    EXPECT_TRUE(rescue_names().empty());
    add_card(root_, "Li", 20200001, 12.5);
    const Rescue r = write_rescue(root_);
    ASSERT_EQ(r.outcome, Rescue::Outcome::written) << r.why;
    EXPECT_EQ(test::list_folder("data").size(), 1u) << "no scratch file left beside it";
}

// A name taken, whoever took it, is passed over; nothing that stands there changes.
TEST_F(RescueFile, TakesAFreshDatedNameAndReplacesNothing) {
    Node* root = loaded();
    find(*root, 20200001)->card.change_money(3);
    const std::time_t now = std::time(nullptr);
    // Rescue and backup names are taken for now and the two seconds after it, so whichever of
    // those seconds the rescue reads, its plain dated name is in use.
    for (std::time_t t = now; t <= now + 2; ++t) {
        write_file("data/save.txt." + stamp_at(t) + ".rescue", "someone's\n");
        write_file("data/save.txt." + stamp_at(t) + ".bak", "kept\n");
    }
    const auto before = data_files();
    const Rescue r = write_rescue(root);
    ASSERT_EQ(r.outcome, Rescue::Outcome::written) << r.why;
    const std::string name = std::filesystem::path(r.name).filename().string();
    EXPECT_EQ(name.substr(0, 9), "save.txt.");
    // With the plain name taken, the rescue falls to the name ending in -2 before .rescue.
    EXPECT_EQ(name.substr(name.size() - 9), "-2.rescue") << name;
    auto after = data_files();
    // The file it wrote holds new bytes, and every other file, the ones written beforehand
    // included, is as it was.
    EXPECT_NE(after[name], "someone's\n");
    after.erase(name);
    EXPECT_EQ(after, before);
}

#ifndef _WIN32
// The permission bits of a path, or 0 when stat fails, so a missing file can't pass for a mode.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(RescueFile, TakesTheArchivesModeOrIsItsOwnersAlone) {
    // With the umask at 0 the mode the rescue asks for reaches the disk unchanged, so 0640 and
    // 0600 compare exactly; the old umask goes back at the end.
    const mode_t old_umask = umask(0);
    Node* root = loaded();
    ASSERT_EQ(chmod(kSave, 0640), 0);
    find(*root, 20200001)->card.change_indoor();
    Rescue r = write_rescue(root);
    ASSERT_EQ(r.outcome, Rescue::Outcome::written) << r.why;
    EXPECT_EQ(mode_of(r.name), 0640u);
    std::filesystem::remove(r.name);
    std::filesystem::remove(kSave);
    // With no archive left to take a mode from, the rescue is readable and writable by its owner
    // alone.
    r = write_rescue(root);
    ASSERT_EQ(r.outcome, Rescue::Outcome::written) << r.why;
    EXPECT_EQ(mode_of(r.name), 0600u);
    umask(old_umask);
}

// A full disk, a read-only data/, no hard links, no data/ at all: the rescue fails, says
// why, and every file there is as it was, with nothing beside it.
TEST_F(RescueFile, AFailedRescueTouchesNoFile) {
    using failing_calls::Call;
    struct Case {
        const char* what;
        Call call;
        int error;
        bool no_folder;
    };
    // Each case makes one system call fail with the given errno while the rescue runs; without
    // data/, no call has to fail.
    const Case cases[] = {
        {"a full disk", Call::fsync, ENOSPC, false},
        {"a read-only data folder", Call::open, EROFS, false},
        {"no hard links", Call::link, EPERM, false},
        {"no data folder", Call::count, ENOENT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // A backup is there beforehand, so the check below shows a failed rescue leaves it alone.
        write_file("data/save.txt.bak", "old\n");
        Node* root = loaded();
        add_card(root, "New", 20200003);
        if (c.no_folder) std::filesystem::remove_all("data");
        const auto before = c.no_folder ? std::map<std::string, std::string>{} : data_files();
        Rescue r;
        {
            // The failures are planned only inside this block, around the rescue alone.
            failing_calls::Plan plan;
            if (!c.no_folder) plan.fail(c.call, c.error, 0);
            r = write_rescue(root);
        }
        EXPECT_EQ(r.outcome, Rescue::Outcome::failed);
        // The result carries the errno of the failed call and a reason that isn't empty.
        EXPECT_EQ(r.error, c.error) << r.why;
        EXPECT_FALSE(r.why.empty());
        if (c.no_folder)
            EXPECT_FALSE(std::filesystem::exists("data"));
        else
            EXPECT_EQ(data_files(), before);
    }
}
#endif

TEST_F(RescueFile, TheNewestOfTheRescueFilesAndTheirCount) {
    EXPECT_EQ(find_rescue_files().count, 0);
    const char* const names[] = {
        "save.txt.20240101-120000.rescue", "save.txt.20240101-120000-2.rescue",
        "save.txt.20240101-120000-10.rescue", "save.txt.20231231-235959-9.rescue",
    };
    for (const char* n : names) write_file(std::string("data/") + n, "x\n");
    // Not rescue files of this program.
    for (const char* n : {"save.txt.20250101-000000.bak", "save.txt.rescue", "other.20250101-000000.rescue",
                          "save.txt.2025010-000000.rescue", "save.txt.20250101-000000-0.rescue"})
        write_file(std::string("data/") + n, "x\n");
    // A directory with a well-formed rescue name is not counted.
    std::filesystem::create_directory("data/save.txt.20990101-000000.rescue");
    const RescueFiles found = find_rescue_files();
    // The newest is the -10 file, so the numbered suffix is compared as a number, 10 above 2, not
    // as text.
    EXPECT_EQ(found.count, 4);
    EXPECT_EQ(found.newest, std::string(platform::save_path) + ".20240101-120000-10.rescue");
    // 4 rescue files, 5 other files and the directory make 10 entries, all still there after the
    // search.
    EXPECT_EQ(test::list_folder("data").size(), 10u) << "nothing removed";
}

}  // namespace
