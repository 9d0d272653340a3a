// The student's way in: the login form, the student menu with its info panel, and the
// activation scene.
#include <iostream>
#include <sstream>
#include <string>

#include "console/screen_text.h"
#include "screens/FrontEnd.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"

using namespace scene;

void print_person_infomation(Student student) {
    Node* node = find(*root, student.get_id());
    const double money = node->card.get_money();
    // A fresh stream: whatever flags others left on std::cout, the balance prints in the
    // default form (6 significant digits).
    std::ostringstream balance;
    balance << money;
    text_red();
    print_at(10, 7, "该卡余额:" + balance.str());
    text_blue();
    print_at(10, 9, "姓名:" + screen_text(student.get_name()));
    print_at(10, 11, "学号:" + std::to_string(student.get_id()));
    print_at(10, 13, "学院:" + screen_text(student.get_college()));
    print_at(10, 15, "专业:" + screen_text(student.get_major()));
    print_at(10, 17, "班级:" + screen_text(student.get_class_num()));
    print_at(10, 19, "卡号:" + std::to_string(node->card.get_num()));
}

void scene_student_login() {
    Textbox ID(30, 7, 26, 20, "学号", false);
    // As long as the password forms' boxes: every password they store can be typed here.
    Textbox password(30, 12, 40, 36, "密码", true);
    Button login(44, 16, "登录");
    Button back = make_back();
    Button close = make_close();

    Form form("> 学生登录", {&ID, &password}, login, close, back);
    form.on_confirm = [&] {
        const std::string id_text = ID.getContent();
        if (!fields_ok(!id_text.empty() && is_id(id_text))) return After::Redraw;
        Student student;
        if (!verify_login(root, id_text, password.getContent(), student)) {
            MessageBoxA(nullptr, "请重新输入", "学号或密码错误", MB_OK);
            return After::Redraw;
        }
        scene_student_choice(student);
        return After::Leave;  // logging out leaves the login form too
    };
    form_scene(form);
}

void scene_student_choice(Student student) {
    Button password(55, 7, "密码相关操作");
    Button consume_record(55, 10, "查询消费记录");
    Button recharge_record(55, 13, "查询充值记录");
    Button activate(55, 16, " 激活校园卡 ");
    Button logout(83, 1, "注销");

    Layout layout;
    layout.caption = "> 学生操作";
    layout.texts = [&] { print_person_infomation(student); };
    menu_scene(layout, {open(password, [&] { scene_student_password(student); }),
                        open(consume_record, [&] { scene_student_consume_record(student); }),
                        open(recharge_record, [&] { scene_student_recharge_record(student); }),
                        open(activate, [&] { scene_student_active_card(student); }),
                        leave(logout)});
}

void scene_student_active_card(Student student) {
    Button close = make_close();
    Button back = make_back();

    Layout layout;
    layout.caption = "> 学生操作 > 激活校园卡";
    // Opening the scene is the request, so every drawing activates (or reports).
    layout.texts = [&] {
        const int activation_id = student.get_id();
        Node* node = find(*root, activation_id);
        go_to_x_y(38, 9);
        if (node == nullptr) {
            window_show_nofind();
        } else if (node->card.get_activation()) {
            window_failed_activation();
        } else {
            node->card.change_activation();
            window_sucess_activation();
        }
    };
    menu_scene(layout, {exit_confirmation(close), leave(back)});
}
