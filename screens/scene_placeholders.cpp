// Stand-ins for the administrator and student roles until they are built.
#include "screens/scene_framework.h"

using namespace scene;

namespace {
void placeholder(const char* caption) {
    Button close = make_close();
    Button back = make_back();
    Layout layout;
    layout.caption = caption;
    layout.buttons = {&close, &back};
    menu_scene(layout, {exit_confirmation(close), leave(back)});
}
}  // namespace

void scene_administrator_choice() { placeholder("> 管理员操作"); }
void scene_student_login() { placeholder("> 学生登录"); }
