// Stand-in for the student role until it is built.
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

void scene_student_login() { placeholder("> 学生登录"); }
