// What every scene shares: the redraw, the menu loop, the form loop, the field check
// box, the two outcome styles and the card lookup chain. A scene is its widgets plus
// the few lines that are really its own.
#ifndef SCENE_FRAMEWORK_H
#define SCENE_FRAMEWORK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screens/scene.h"

namespace scene {

// Captions of the standard buttons; positions of `close` and `back`.
extern const char* const kClose;
extern const char* const kBack;
extern const char* const kConfirm;
Button make_close();
Button make_back();

void print_at(int x, int y, const std::string& text);

// What a scene draws: cleared screen, title line, breadcrumb, its own texts, its widgets.
struct Layout {
    bool title = true;
    std::string caption;               // empty: no breadcrumb
    std::function<void()> texts;       // the scene's other texts (may act while drawing)
    std::vector<const Textbox*> boxes;
    std::vector<const Button*> buttons;
};
void redraw(const Layout& layout);

// One button of a menu scene and what a hit on it does.
struct Choice {
    const Button* button;
    std::function<void()> action;
    bool leaves;  // return from the menu after the action; otherwise redraw
    bool on_interrupt = false;  // Ctrl+C and Ctrl+Break act as a hit on it
};
// Calls `scene` and redraws when it returns.
Choice open(const Button& button, std::function<void()> scene);
// Runs `action` (if any) and returns from the menu.
Choice leave(const Button& button, std::function<void()> action = {});
// The exit confirmation, then a redraw; an interrupt opens it too.
Choice exit_confirmation(const Button& close);

// Menu scene: draw (the choices' buttons, in their order), then whole clicks until one
// hits a choice; buttons are tested in the same order. An interrupt hits the choice that
// takes it, or nothing where none does.
void menu_scene(Layout layout, const std::vector<Choice>& choices);

// What a form does after its confirm action.
enum class After { Redraw, ReadOn, Leave };

struct Form {
    // A form's widgets: its boxes in click order, then confirm, close and back.
    Form(std::string caption, std::vector<Textbox*> text_boxes, const Button& confirm_button,
         const Button& close_button, const Button& back_button);

    Layout layout;                 // boxes in click order
    std::vector<Textbox*> boxes;   // the same boxes, to be clicked and typed into
    const Button* confirm;
    const Button* close;
    const Button* back;
    std::function<After()> on_confirm;
};
// Form scene: reads console input itself, so a click can move the active text box and
// a key can reach it. An interrupt acts as a click on `close`.
void form_scene(const Form& form);

// Shows the format-error box when `ok` is false; answers `ok`.
bool fields_ok(bool ok);

// Message-then-redraw outcome: the cursor at the result cell, `operation` prints one
// panel, a 2-second pause, then the form redraws.
After message_then_redraw(int x, int y, const std::function<void()>& operation);

// The lookup chain, printing its refusal at the cursor: no such student, (when
// `typed_num` is given) a card number other than the card's, not activated, frozen.
// Answers the node when every test passes, else null.
Node* lookup_chain(int id, const int64_t* typed_num);

// The card machine's chain on a typed card number that passed `is_num`, with the cursor
// at (x, y).
Node* card_machine_lookup(const std::string& card_text, int x, int y);

}  // namespace scene

#endif
