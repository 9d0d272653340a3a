// The console toolkit on its own: two text boxes, a button that shows what was typed,
// and a way out. Used by the terminal test and to measure the terminal device.
#include <iostream>
#include <string>

#include "console/button.h"
#include "console/textbox.h"
#include "screens/scene.h"

namespace {

// Clears the screen, then writes the prompt and redraws every widget, so each full redraw starts
// from a blank console.
void draw(Textbox& name, Textbox& secret, const Button& show, const Button& quit) {
    cls();
    go_to_x_y(34, 3);
    std::cout << "控件演示：点击文本框后输入";
    name.print();
    secret.print();
    show.print();
    quit.print();
}

}  // namespace

int main() {
    initialize();
    Textbox name(10, 6, 30, 20, "  姓名", false);
    Textbox secret(10, 10, 30, 16, "  密码", true);
    Button show(12, 14, "显示输入");
    Button quit(83, 1, "退出");
    // The text box that receives keys, or null when none does; at most one is active at a time.
    Textbox* active = nullptr;
    draw(name, secret, show, quit);
    for (;;) {
        ReadConsoleInputA(hIn, &inRec, 1, &cNumRead);
        if (platform::is_interrupt(inRec)) reset();  // Ctrl+C: as "退出"
        // Only a left-button press starts a click; release() supplies where the button came up, so
        // each widget tests press and release together.
        if (inRec.EventType == MOUSE_EVENT && inRec.Event.MouseEvent.dwButtonState == FROM_LEFT_1ST_BUTTON_PRESSED) {
            ClickCoord click;
            click.pressCoord = inRec.Event.MouseEvent.dwMousePosition;
            click.releaseCoord = release();
            // A click outside the active box repaints it as inactive and drops it before any
            // button runs, so the show button always runs with no box active.
            if (active && !active->click_on_Textbox(click)) {
                active->print();
                active = nullptr;
            }
            if (show.click_on_button(click)) {
                go_to_x_y(10, 18);
                // The 40 trailing blanks wipe what a longer earlier line left on row 18.
                std::cout << "姓名：" << name.getContent() << "  密码：" << secret.getContent()
                          << std::string(40, ' ');
            } else if (quit.click_on_button(click)) {
                reset();
            } else if (!active) {
                for (Textbox* box : {&name, &secret}) {
                    if (box->click_on_Textbox(click)) {
                        active = box;
                        box->print();
                        break;
                    }
                }
            }
        } else if (inRec.EventType == KEY_EVENT) {
            // KeyEventProc gets the active box, which may be null; the redraw then shows the
            // changed text.
            KeyEventProc(inRec.Event.KeyEvent, active);
            if (active) active->print();
        }
    }
}
