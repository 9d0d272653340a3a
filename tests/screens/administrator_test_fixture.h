// What the administrator scene tests share beyond test::SceneTest: a scratch working
// folder of their own (for data/import.txt), cards made to order, the cells the
// administrator clicks, and what the register holds.
#ifndef TESTS_SCREENS_ADMINISTRATOR_TEST_FIXTURE_H
#define TESTS_SCREENS_ADMINISTRATOR_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "support/cards.h"
#include "support/scene_test.h"
#include "support/scratch_dir.h"

namespace admin_test {

using test::At;
using test::contains;
using test::kBack;
using test::kClose;
using test::kSignOutNo;
using test::shows;
using test::trimmed_row;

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

class AdministratorScene : public test::SceneTest {
protected:
    void write_import_file(const std::string& bytes) {
        std::filesystem::create_directory("data");
        test::write_file(platform::import_path, bytes);
    }

    Node* card(int id, const std::string& name = "Wang", bool activation = true,
               bool lock = false, bool indoor = false) {
        return test::add_card(root, name, id, 0, "", "EE", "AI", "C2", lock, indoor, activation);
    }

    // Every card of the register with this student number (the import may add two).
    static std::vector<Node*> cards_with(int id) {
        std::vector<Node*> found;
        if (root == nullptr) return found;
        if (root->card.get_id() == id) found.push_back(root);
        for (Node* node : test::nodes_below(root))
            if (node->card.get_id() == id) found.push_back(node);
        return found;
    }
    // The nodes of the register, its sentinel included.
    static size_t register_size() { return root == nullptr ? 0 : test::nodes_below(root).size() + 1; }

private:
    test::ScratchDir scratch_{false};
};

}  // namespace admin_test

#endif
