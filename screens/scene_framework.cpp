/*
 * Drawing and input loops shared by every scene. A Layout is drawn by redraw. menu_scene loops
 * between redrawing and waiting for a click or interrupt that hits one Choice. form_scene reads
 * console records itself: clicks go to confirm, close, back or a text box, and keys go to the
 * active box. Both read into the shared inRec and keep whole clicks in click_position. The lookup
 * helpers take a card through the register's checks and print the first refusal at the cursor.
 */
#include "screens/scene_framework.h"

#include <iostream>
#include <utility>

#include "screens/FrontEnd.h"
#include "store/DRAVO.h"

namespace scene {

const char* const kClose = "退出";
const char* const kBack = "返回";
const char* const kConfirm = "确认";

Button make_close() { return Button(83, 1, kClose); }
Button make_back() { return Button(2, 1, kBack); }

void print_at(int x, int y, const std::string& text) {
    go_to_x_y(x, y);
    std::cout << text << std::flush;
}

// The screen is cleared first, so each drawing starts empty. texts runs at every redraw, which is
// why scenes put repeating work there.
void redraw(const Layout& layout) {
    cls();
    if (layout.title) print_at(34, 3, "欢迎使用Nelk校园卡管理系统");
    if (!layout.caption.empty()) print_at(5, 5, layout.caption);
    if (layout.texts) layout.texts();
    for (const Textbox* box : layout.boxes) box->print();
    for (const Button* button : layout.buttons) button->print();
}

Choice open(const Button& button, std::function<void()> scene) {
    return Choice{&button, std::move(scene), false};
}

Choice leave(const Button& button, std::function<void()> action) {
    return Choice{&button, std::move(action), true};
}

// Close opens the sign-out scene without leaving, so a cancelled exit returns to the menu; the
// same choice also answers an interrupt.
Choice exit_confirmation(const Button& close) {
    Choice choice = open(close, scene_sign_out);
    choice.on_interrupt = true;
    return choice;
}

namespace {

// Whether the record just read is a left press; then click_position holds the whole
// click, its release read too.
bool whole_click() {
    if (inRec.EventType != MOUSE_EVENT ||
        inRec.Event.MouseEvent.dwButtonState != FROM_LEFT_1ST_BUTTON_PRESSED)
        return false;
    click_position.pressCoord = inRec.Event.MouseEvent.dwMousePosition;
    // release() supplies the release position, and click_on_button tests both the press and the
    // release coordinates.
    click_position.releaseCoord = release();
    return true;
}

// The choice that a whole click, or an interrupt, hits.
const Choice* next_hit(const std::vector<Choice>& choices) {
    for (;;) {
        read_record();
        if (platform::is_interrupt(inRec)) {
            // The first choice marked on_interrupt takes it; a menu with none ignores the
            // interrupt and reads on.
            for (const Choice& choice : choices)
                if (choice.on_interrupt) return &choice;
            continue;
        }
        if (!whole_click()) continue;
        // A click that hits no button is dropped and reading goes on; when buttons overlap, the
        // first choice in the list wins.
        for (const Choice& choice : choices)
            if (choice.button->click_on_button(click_position)) return &choice;
    }
}

}  // namespace

void menu_scene(Layout layout, const std::vector<Choice>& choices) {
    // The buttons drawn are exactly the choices' buttons, so every drawn button has an action.
    layout.buttons.clear();
    for (const Choice& choice : choices) layout.buttons.push_back(choice.button);
    for (;;) {
        redraw(layout);
        const Choice* hit = next_hit(choices);
        if (hit->action) hit->action();
        // A choice that does not leave returns to the redraw, which clears what its scene drew.
        if (hit->leaves) return;
    }
}

Form::Form(std::string caption, std::vector<Textbox*> text_boxes, const Button& confirm_button,
           const Button& close_button, const Button& back_button)
    : boxes(std::move(text_boxes)),
      confirm(&confirm_button),
      close(&close_button),
      back(&back_button) {
    layout.caption = std::move(caption);
    // The boxes and buttons are held as pointers, so the Textbox and Button objects must outlive
    // the Form, as the scenes' locals do.
    layout.boxes.assign(boxes.begin(), boxes.end());
    layout.buttons = {confirm, close, back};
}

void form_scene(const Form& form) {
    // At most one text box is active; keys go to KeyEventProc with it, or with null when none is
    // active.
    Textbox* textBoxPtr = nullptr;
    redraw(form.layout);
    for (;;) {
        read_record();
        if (platform::is_interrupt(inRec)) {
            // As a click on "退出": the active text box lets go, the confirmation opens.
            if (textBoxPtr != nullptr) textBoxPtr->print();
            textBoxPtr = nullptr;
            scene_sign_out();
            redraw(form.layout);
        } else if (whole_click()) {
            // A click outside the active box lets it go and reprints it before the click itself is
            // handled.
            if (textBoxPtr != nullptr && !textBoxPtr->click_on_Textbox(click_position)) {
                textBoxPtr->print();
                textBoxPtr = nullptr;
            }
            if (form.confirm->click_on_button(click_position)) {
                // ReadOn leaves the printed verdict on the screen, Redraw clears it, and Leave
                // ends the form.
                After after = form.on_confirm();
                if (after == After::Leave) return;
                if (after == After::Redraw) redraw(form.layout);
            } else if (form.close->click_on_button(click_position)) {
                scene_sign_out();
                redraw(form.layout);
            } else if (form.back->click_on_button(click_position)) {
                return;
            } else {
                for (Textbox* box : form.boxes) {
                    if (box->click_on_Textbox(click_position)) {
                        textBoxPtr = box;
                        box->print();
                        break;
                    }
                }
            }
        } else if (inRec.EventType == KEY_EVENT) {
            KeyEventProc(inRec.Event.KeyEvent, textBoxPtr);
            if (textBoxPtr != nullptr) textBoxPtr->print();
        }
    }
}

bool fields_ok(bool ok) {
    if (!ok) MessageBoxA(nullptr, "请重新输入", "格式错误", MB_OK);
    return ok;
}

After message_then_redraw(int x, int y, const std::function<void()>& operation) {
    go_to_x_y(x, y);
    operation();
    Sleep(2000);
    return After::Redraw;
}

// The checks stop at the first failure and print its message at the cursor the caller placed:
// unknown id, a typed card number that differs from the stored one, an inactive card, then a
// frozen card.
Node* lookup_chain(int id, const int64_t* typed_num) {
    Node* node = find(*root, id);
    if (node == nullptr) {
        window_show_nofind();
        return nullptr;
    }
    if (typed_num != nullptr && node->card.get_num() != *typed_num) {
        window_scrap_card();
        return nullptr;
    }
    if (!node->card.get_activation()) {
        window_please_activation();
        return nullptr;
    }
    if (node->card.get_lock()) {
        window_please_unfrozen();
        return nullptr;
    }
    return node;
}

Node* card_machine_lookup(const std::string& card_text, int x, int y) {
    const int64_t num = change_num(card_text);
    // The student id is the card number's last 8 digits; a reissue adds 100000000, so 112345678
    // still gives id 12345678.
    const int id = static_cast<int>(num % 100000000);
    go_to_x_y(x, y);
    return lookup_chain(id, &num);
}

}  // namespace scene
