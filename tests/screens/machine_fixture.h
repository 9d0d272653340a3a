// What the start, exit and card machine scene tests share beyond test::SceneTest: the
// cells the user clicks, cards made to order, and the money and gate forms filled in.
#ifndef TESTS_SCREENS_MACHINE_FIXTURE_H
#define TESTS_SCREENS_MACHINE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "support/cards.h"
#include "support/scene_test.h"
#include "support/scratch_dir.h"

namespace machine_test {

using test::At;
using test::cells;
using test::cells_of;
using test::contains;
using test::filled_cell;
using test::kBack;
using test::kClose;
using test::kSignOutNo;
using test::kSignOutYes;
using test::read_file;
using test::read_text_file;
using test::Record;
using test::records;
using test::rest_of_row;
using test::ScratchDir;
using test::shows;
using test::write_file;

inline constexpr At kNowhere{20, 23};
// Start and export questions.
inline constexpr At kYes{36, 11};
inline constexpr At kNo{56, 11};
// Welcome screen.
inline constexpr At kAdmin{24, 15};
inline constexpr At kMachine{44, 15};
inline constexpr At kStudent{64, 15};
// Card machine menu.
inline constexpr At kRecharge{60, 8};
inline constexpr At kConsume{60, 12};
inline constexpr At kEnter{60, 16};
inline constexpr At kLeave{60, 20};
// Recharge and payment forms.
inline constexpr At kCardBox{40, 8};
inline constexpr At kMoneyBox{40, 11};
inline constexpr At kPlaceBox{40, 14};
inline constexpr At kDateBox{40, 17};
inline constexpr At kMoneyConfirm{46, 20};
inline constexpr At kMoneyResult{54, 20};
// Library gate forms.
inline constexpr At kGateBox{45, 8};
inline constexpr At kGateConfirm{44, 12};
inline constexpr At kGateResult{52, 12};

class MachineScene : public test::SceneTest {
protected:
    struct CardState {
        double money = 0;
        bool activation = true;
        bool lock = false;
        bool indoor = false;
    };
    Node* card(int id, CardState state) {
        return test::add_card(root, "Li", id, state.money, "", "CS", "SE", "2001", state.lock,
                              state.indoor, state.activation);
    }
    Node* card(int id) { return card(id, CardState{}); }

    // Fills the four boxes of a money form and confirms.
    test::ScriptedDevice& money_form(const std::string& card_num, const std::string& amount,
                                     const std::string& place = "canteen",
                                     const std::string& date = "20200701") {
        type_into(kCardBox, card_num);
        type_into(kMoneyBox, amount);
        if (!place.empty()) type_into(kPlaceBox, place);
        type_into(kDateBox, date);
        return click(kMoneyConfirm);
    }
    test::ScriptedDevice& gate_form(const std::string& card_num) {
        type_into(kGateBox, card_num);
        return click(kGateConfirm);
    }
};

}  // namespace machine_test

#endif
