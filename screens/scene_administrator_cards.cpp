// The administrator's look-up, the card operations (freeze, unfreeze, reissue) and the
// list of students inside the library.
#include <cstdint>
#include <limits>
#include <string>

#include "screens/FrontEnd.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"

using namespace scene;

namespace {

// A reissue moves the card number on by one generation; the student number stays.
const int64_t kCardGeneration = 100000000;

// What tells the freeze, unfreeze and reissue forms apart.
struct CardForm {
    const char* caption;
    int id_x;
    bool needs_activation;
    bool must_be_frozen;   // the frozen state the card must be in before the change
    void (*refused)();     // the card is not in that state
    void (*done)();        // the change went through
    bool new_number;       // the card gets the next card number
};

void card_form(const CardForm& kind) {
    Textbox ID(kind.id_x, 7, 24, 16, "学号", false);
    Button confirm(44, 11, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form(kind.caption, {&ID}, confirm, close, back);
    form.on_confirm = [&] {
        redraw(form.layout);
        const std::string id_text = ID.getContent();
        if (!fields_ok(!id_text.empty() && is_id(id_text))) return After::Redraw;
        Node* node = find(*root, change_id(id_text));
        go_to_x_y(54, 12);
        if (node == nullptr) {
            window_show_nofind();
            return After::ReadOn;
        }
        Card& card = node->card;
        if (kind.needs_activation && !card.get_activation()) {
            window_please_activation();
            return After::ReadOn;
        }
        if (card.get_lock() != kind.must_be_frozen) {
            kind.refused();
            return After::ReadOn;
        }
        if (kind.new_number) {
            // Only a doctored archive holds a number this large; no next number exists.
            if (card.get_num() > std::numeric_limits<int64_t>::max() - kCardGeneration) {
                window_scrap_card();
                return After::ReadOn;
            }
            const int64_t num = card.get_num() + kCardGeneration;
            card.change_num(num);
        }
        card.change_lock();
        kind.done();
        return After::ReadOn;
    };
    form_scene(form);
}

}  // namespace

void scene_administrator_search() {
    Textbox ID(32, 7, 24, 16, "学号(8位)", false);
    Button confirm(44, 11, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form("> 管理员操作 > 查找学生资料", {&ID}, confirm, close, back);
    form.on_confirm = [&] {
        redraw(form.layout);
        const std::string id_text = ID.getContent();
        if (!fields_ok(is_id(id_text))) return After::Redraw;
        Node* node = find(*root, change_id(id_text));
        go_to_x_y(54, 13);
        if (node == nullptr) {
            window_show_nofind();
        } else {
            window_show_find(node);
        }
        return After::ReadOn;
    };
    form_scene(form);
}

void scene_administrator_card() {
    Button freeze(55, 7, "冻结校园卡");
    Button unfreeze(55, 11, "解冻校园卡");
    Button reissue(55, 15, "补办校园卡");
    Button close = make_close();
    Button back = make_back();
    Layout layout;
    layout.caption = "> 管理员操作 > 校园卡操作";
    menu_scene(layout, {open(freeze, scene_administrator_freeze_card),
                        open(unfreeze, scene_administrator_unfreeze_card),
                        open(reissue, scene_administrator_reissue_card),
                        exit_confirmation(close), leave(back)});
}

void scene_administrator_freeze_card() {
    card_form({"> 管理员操作 > 校园卡操作 > 冻结校园卡", 32, true, false, window_failed_frozen,
               window_sucess_frozen, false});
}

void scene_administrator_unfreeze_card() {
    card_form({"> 管理员操作 > 校园卡操作 > 解冻校园卡", 32, true, true, window_failed_unfrozen,
               window_sucess_unfrozen, false});
}

void scene_administrator_reissue_card() {
    card_form({"> 管理员操作 > 校园卡操作 > 补办校园卡", 34, false, true, window_failed_reissue,
               window_sucess_reissue, true});
}

void scene_administrator_count_library_member() {
    Button back = make_back();
    Button close = make_close();
    Layout layout;
    // The list is made afresh at every drawing, its count from 0.
    layout.texts = [] {
        go_to_x_y(34, 6);
        int num = 0;
        window_statistics_indoor();
        find_indoor(root, num);
        go_to_x_y(34, 5);
        window_show_num(num);
    };
    menu_scene(layout, {leave(back), exit_confirmation(close)});
}
