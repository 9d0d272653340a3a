// The student's password menu and its two forms: the first password, and a new one.
#include <string>

#include "platform/crypto_api.h"
#include "screens/FrontEnd.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"

using namespace scene;

namespace {

// What tells the set-password form and the change-password form apart.
struct PasswordForm {
    const char* caption;
    const char* first_label;
    bool setting;  // setting the first password; otherwise replacing a set one
};

// Both boxes must be non-empty and must match. The card is then checked in order: it must be
// found, it must be activated, and it must have no password yet when setting or one already set
// when changing.
void password_form(const Student& student, const PasswordForm& kind) {
    Textbox password1(20, 7, 40, 36, kind.first_label, true);
    Textbox password2(20, 12, 40, 36, "再次输入", true);
    Button confirm(42, 16, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form(kind.caption, {&password1, &password2}, confirm, close, back);
    form.on_confirm = [&] {
        std::string new_password = password1.getContent();
        std::string again = password2.getContent();
        const platform::WipeAtEnd wipe_new(new_password), wipe_again(again);
        // An empty first box fails even when the second box is empty too.
        if (!fields_ok(!new_password.empty() && new_password == again)) return After::Redraw;
        // Written inside the operation, which message_then_redraw runs before it returns.
        bool stored = false;
        const After after = message_then_redraw(52, 17, [&] {
            const int password_id = student.get_id();
            Node* node = find(*root, password_id);
            if (node == nullptr) {
                window_show_nofind();
                return;
            }
            Card& card = node->card;
            if (!card.get_activation()) {
                window_please_activation();
                return;
            }
            // A card counts as having a password exactly when its stored text is non-empty.
            const bool has_password = !card.get_password().empty();
            if (kind.setting && has_password) {
                window_failed_setpassword();
                return;
            }
            if (!kind.setting && !has_password) {
                window_please_setpassword();
                return;
            }
            card.change_password(new_password);
            if (kind.setting) {
                window_sucess_setpassword();
            } else {
                window_sucess_changepassword();
            }
            stored = true;
        });
        // After a success the form is done: back to the password menu.
        return stored ? After::Leave : after;
    };
    form_scene(form);
}

}  // namespace

// Change and set each open their form for this student. Close asks for exit confirmation, and back
// returns to the student menu.
void scene_student_password(Student student) {
    Button change_password(55, 7, "更改密码");
    Button set_password(55, 11, "设置密码");
    Button close = make_close();
    Button back = make_back();

    Layout layout;
    layout.caption = "> 学生操作 > 密码相关操作";
    layout.texts = [&] { print_person_infomation(student); };
    menu_scene(layout,
               {open(change_password, [&] { scene_student_change_password(student); }),
                open(set_password, [&] { scene_student_set_password(student); }),
                exit_confirmation(close), leave(back)});
}

void scene_student_set_password(Student student) {
    // True here: refused when a password is already set.
    password_form(student, {"> 学生操作 > 密码相关操作 > 设置密码", "设置密码", true});
}

void scene_student_change_password(Student student) {
    // False here: refused when no password is set yet.
    password_form(student, {"> 学生操作 > 密码相关操作 > 修改密码", " 新密码 ", false});
}
