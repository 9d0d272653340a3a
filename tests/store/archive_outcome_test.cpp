// The load, the export and the import's open tell their caller what happened and show
// no box of their own: the screens turn the outcome into the box.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "files_fixture.h"
#include "platform/console_api.h"
#include "store/DRAVO.h"
#include "store/archive_outcome.h"
#include "support/scene_test.h"

namespace {

using namespace files_test;

const char* const kSave = "data/save.txt";
const std::string kCard = "a b c d 1\n1.000000 0 100000001 0 0 $\n0\n0\n";

class Outcome : public ScratchFolder {};

TEST_F(Outcome, ALoadSaysWhatHappenedAndShowsNoBox) {
    struct Case {
        const char* what;
        std::function<void()> make;
        LoadOutcome::Kind kind;
        int count;
        LoadStop why;
        std::string reason;  // GBK, as the store gives it
    };
    const std::vector<Case> cases = {
        {"whole", [] { write_file(kSave, kCard); }, LoadOutcome::Kind::quiet, 1, LoadStop::spoiled, ""},
        {"spoiled at the second card", [] { write_file(kSave, kCard + "e f g h x\n"); },
         LoadOutcome::Kind::stopped, 1, LoadStop::spoiled, ""},
        {"a token longer than any", [] { write_file(kSave, kCard + std::string(4097, 'n') + " b c d 2\n"); },
         LoadOutcome::Kind::stopped, 1, LoadStop::too_long, ""},
        {"a folder at its name", [] { std::filesystem::create_directory(kSave); },
         LoadOutcome::Kind::refused, 0, LoadStop::spoiled, "该处是文件夹，不是普通文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kSave);
        c.make();
        dev.boxes.clear();
        Node* r = fresh_register();
        {
            CoutCapture quiet;
            input(r);
        }
        EXPECT_TRUE(dev.boxes.empty());
        const LoadOutcome& got = last_load();
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.count, c.count);
        EXPECT_EQ(nodes_below(r).size(), size_t(c.count));
        if (c.kind == LoadOutcome::Kind::stopped) {
            EXPECT_EQ(got.why, c.why);
        }
        EXPECT_EQ(got.reason, c.reason);
    }
}

TEST_F(Outcome, AnExportSaysWhatHappenedAndShowsNoBox) {
    add_card(root_, "new", 9);

    // data/ missing: the save fails at its first step.
    std::filesystem::remove_all("data");
    EXPECT_FALSE(output(root_));
    EXPECT_TRUE(dev.boxes.empty());
    EXPECT_FALSE(last_export().saved);
    EXPECT_EQ(last_export().why.rfind("无法锁定文件save.txt.lock", 0), 0u) << last_export().why;

    // An archive this run did not load is kept under a name of its own.
    std::filesystem::create_directory("data");
    write_file(kSave, kCard);
    EXPECT_TRUE(output(root_));
    EXPECT_TRUE(dev.boxes.empty());
    const ExportOutcome kept = last_export();
    EXPECT_TRUE(kept.saved);
    ASSERT_TRUE(kept.kept_told);
    EXPECT_EQ(kept.because, KeptBecause::not_loaded);
    EXPECT_EQ(read_file(kept.kept), kCard);

    // The archive it wrote last is kept as save.txt.bak, which needs no telling.
    EXPECT_TRUE(output(root_));
    EXPECT_TRUE(last_export().saved);
    EXPECT_FALSE(last_export().kept_told);
    EXPECT_TRUE(dev.boxes.empty());
}

// The count of the hashing goes to the callback the caller gives, and is printed only
// through it.
TEST_F(Outcome, TheLoadTellsItsHashingOnlyToTheCallbackGiven) {
    std::string file;
    for (int id = 1; id <= 3; ++id)
        file += "n c m k " + std::to_string(id) + "\n0.000000 0 10000000" + std::to_string(id) +
                " 0 1 pw" + std::to_string(id) + "\n0\n0\n";
    write_file(kSave, file);
    std::vector<std::pair<size_t, size_t>> told;
    {
        CoutCapture quiet;
        input(root_, [&told](size_t done, size_t total) { told.emplace_back(done, total); });
    }
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), std::make_pair(size_t(0), size_t(3)));
    EXPECT_EQ(told.back(), std::make_pair(size_t(3), size_t(3)));
    EXPECT_EQ(last_load().hashed, 3u);
    EXPECT_EQ(last_load().kind, LoadOutcome::Kind::quiet);

    write_file(kSave, file);
    CoutCapture printed;
    input(fresh_register());
    EXPECT_EQ(printed.text().find("正在转换旧密码"), std::string::npos);
    EXPECT_EQ(last_load().hashed, 3u);
}

TEST_F(Outcome, AnImportOfAFolderSaysSoAndPrintsNothing) {
    std::filesystem::create_directory("data/import.txt");
    import_student(root_);
    EXPECT_TRUE(last_import().refused);
    EXPECT_EQ(last_import().reason, "该处是文件夹，不是普通文件");
    EXPECT_EQ(test::screen().row(10).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(root_->rson, nullptr);

    std::filesystem::remove("data/import.txt");
    import_student(root_);
    EXPECT_FALSE(last_import().refused);
}

}  // namespace
