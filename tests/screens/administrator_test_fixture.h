// What the administrator scene tests share: a fresh 94-by-25 console and register, a
// scratch working folder of their own (for data/import.txt), cards made to order, the
// cells the administrator clicks, and screen checks.
#ifndef TESTS_SCREENS_ADMINISTRATOR_TEST_FIXTURE_H
#define TESTS_SCREENS_ADMINISTRATOR_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "student_test_fixture.h"
#include "support/console_test.h"

namespace admin_test {

using student_test::At;
using student_test::contains;
using student_test::shows;
using student_test::trimmed_row;

inline constexpr At kClose{85, 2};
inline constexpr At kBack{4, 2};
inline constexpr At kSignOutNo{44, 13};
// Administrator menu.
inline constexpr At kImport{60, 8};
inline constexpr At kSearch{60, 12};
inline constexpr At kCard{60, 16};
inline constexpr At kStatistics{60, 20};
// Import menu.
inline constexpr At kByHand{58, 8};
inline constexpr At kByFile{58, 12};
// Hand-entry form: the boxes, their text column, the confirm button, the result cell.
inline constexpr At kName{40, 8};
inline constexpr At kSchool{40, 11};
inline constexpr At kMajor{40, 14};
inline constexpr At kClass{40, 17};
inline constexpr At kId{40, 20};
inline constexpr int kEntryText = 28;
inline constexpr At kEntryConfirm{45, 23};
inline constexpr At kEntryResult{52, 23};
// Search form and card forms: one box, one confirm button.
inline constexpr At kLookupBox{50, 8};
inline constexpr At kLookupConfirm{47, 12};
inline constexpr At kSearchResult{54, 13};
inline constexpr At kCardResult{54, 12};
// Card-operations menu.
inline constexpr At kFreeze{58, 8};
inline constexpr At kUnfreeze{58, 12};
inline constexpr At kReissue{58, 16};

class AdministratorScene : public test::ConsoleTest {
protected:
    AdministratorScene() {
        // After a confirmed exit the register is already freed and root is null.
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
        click_position = ClickCoord{{0, 0}, {0, 0}};
        char pattern[] = "/tmp/admin_scene_XXXXXX";
        scratch_ = mkdtemp(pattern);
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        initialize();
        dev.frames.clear();
    }
    ~AdministratorScene() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(scratch_);
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
    }

    void write_import_file(const std::string& bytes) {
        std::filesystem::create_directory("data");
        std::ofstream(platform::import_path, std::ios::binary) << bytes;
    }

    Node* card(int id, const std::string& name = "Wang", bool activation = true,
               bool lock = false, bool indoor = false) {
        Node* node = new Node(name, "EE", "AI", "C2", id, 0, lock, 100000000LL + id, indoor,
                              activation, "");
        add(*root, *node);
        return node;
    }

    // Every card of the register with this student number (the import may add two).
    static std::vector<Node*> cards_with(int id) {
        std::vector<Node*> found;
        std::vector<Node*> pending{root};
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            if (node == nullptr) continue;
            if (node->card.get_id() == id) found.push_back(node);
            pending.push_back(node->lson);
            pending.push_back(node->rson);
        }
        return found;
    }
    static size_t register_size() {
        size_t n = 0;
        std::vector<Node*> pending{root};
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            if (node == nullptr) continue;
            ++n;
            pending.push_back(node->lson);
            pending.push_back(node->rson);
        }
        return n;
    }

    test::ScriptedDevice& click(At at) { return dev.click(at.x, at.y); }
    void type_into(At box, const std::string& text) { click(box).type(text); }
    // Snapshots the screen when the script reaches this point: after the records before
    // it were taken and acted on, at the scene's next wait.
    void snap(test::Snapshot& into) {
        dev.then([&into] { into = test::screen(); });
    }

    // The screen at the last wait (the read that found the script dry).
    const test::Frame& last() const { return dev.frames.back(); }
    std::vector<test::Frame> sleeps() const {
        std::vector<test::Frame> out;
        for (const test::Frame& f : dev.frames) {
            if (f.kind == test::Frame::sleep) out.push_back(f);
        }
        return out;
    }

private:
    std::filesystem::path scratch_;
    std::filesystem::path old_dir_;
};

}  // namespace admin_test

#endif
