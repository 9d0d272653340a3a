// The welcome screen, the start question, the exit confirmation and the export question.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "screens/FrontEnd.h"
#include "screens/archive_boxes.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"
#include "store/rescue.h"

using namespace scene;

// On start the steps run in order: the sentinel priority is reset, any rescue files found are
// reported, the load question is asked, and then the welcome menu appears.
void scene_welcome() {
    root->card.change_value(0);  // nothing may climb above the sentinel
    const RescueFiles rescued = find_rescue_files();
    if (rescued.count > 0) window_rescue_files(rescued.count, rescued.newest);
    // scene_input returns once yes or no is chosen, so the welcome menu is drawn only after the
    // archive question.
    scene_input();

    Button admin(20, 14, "管理员操作");
    Button machine(40, 14, "机器操作");
    Button student(60, 14, "学生操作");
    Button close = make_close();
    Layout layout;
    layout.title = false;
    layout.texts = [] {
        print_at(34, 6, "欢迎使用Nelk校园卡管理系统");
        print_at(21, 18, "警告:若退出程序请点击“退出”，切勿点击右上角的“×”");
        print_at(20, 21, "温馨提示：当前版本仅支持新版本控制台,若出现显示错误,");
        print_at(15, 22, "请先在控制台左上角右键“属性”中取消勾选“使用旧版控制台”后重启");
    };
    // Each role button opens its scene and redraws this menu when that scene returns.
    menu_scene(layout, {open(admin, scene_administrator_choice),
                        open(machine, scene_machine_choice),
                        open(student, scene_student_login), exit_confirmation(close)});
}

void scene_input() {
    Button yes(34, 10, "是");
    Button no(54, 10, "否");
    Button close = make_close();
    Layout layout;
    layout.title = false;
    layout.texts = [] {
        print_at(34, 6, "欢迎使用Nelk校园卡管理系统");
        print_at(38, 8, "是否导入已有存档？");
    };
    // Yes loads into the tree at root, then holds the screen for 2 seconds before the menu
    // returns. No leaves the register as it is.
    menu_scene(layout, {leave(yes,
                              [] {
                                  load_archive(root);
                                  Sleep(2000);
                              }),
                        leave(no), exit_confirmation(close)});
}

// The question repeats while asked_again holds. Yes sets it to whether the export failed, and no
// clears it: a failed export followed by no ends after two rounds. Neither choice takes an
// interrupt, so an interrupt here does nothing.
void scene_ouput() {
    Button yes(34, 10, "是");
    Button no(54, 10, "否");
    Layout layout;
    layout.title = false;
    layout.texts = [] {
        print_at(34, 6, "感谢使用Nelk校园卡管理系统");
        print_at(38, 8, "是否新建导出存档？");
    };
    // A failed save has told the user why; the question comes again, to retry or to
    // leave the archive as it was.
    for (bool asked_again = true; asked_again;)
        menu_scene(layout, {leave(yes, [&asked_again] { asked_again = !export_archive(root); }),
                            leave(no, [&asked_again] { asked_again = false; })});
}

// On yes the steps run in order: the export question, the farewell text, every record freed, root
// cleared, a 3-second pause, then reset. No returns to the scene that opened this one.
void scene_sign_out() {
    Button yes(41, 8, " 退出 ");
    Button no(41, 12, "按错了");
    Layout layout;
    layout.title = false;
    layout.texts = [] { print_at(38, 5, "真的要离开了吗QwQ"); };
    menu_scene(layout, {leave(yes,
                              [] {
                                  scene_ouput();
                                  cls();
                                  print_at(36, 7, "感谢您使用Nelk管理系统");
                                  print_at(41, 8, "欢迎下次再来~");
                                  delete_all(root);
                                  root = nullptr;  // nothing may reach the freed register
                                  Sleep(3000);
                                  reset();
                              }),
                        leave(no)});
}

// The rescue file is written before the console is given back. The answer is a line for the caller
// to show, and it is empty when there was nothing new to keep.
std::string rescue_at_shutdown() {
    const Rescue r = write_rescue(root);
    give_back_console();
    switch (r.outcome) {
        case Rescue::Outcome::written:
            return "card manager: what was not exported is kept in " + r.name;
        case Rescue::Outcome::failed:
            // When the outcome carries no error code, the text for EIO is used, so the message
            // never shows the text for error 0.
            return std::string("card manager: no rescue file could be written: ") +
                   std::strerror(r.error != 0 ? r.error : EIO);
        case Rescue::Outcome::nothing_new:
            break;
    }
    return std::string();
}
