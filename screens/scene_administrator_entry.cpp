// The administrator menu and the two ways of adding students: by hand and from the
// import file.
#include <string>

#include "screens/FrontEnd.h"
#include "screens/archive_boxes.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"

using namespace scene;

// Each open choice runs its scene and then comes back here to a redraw. Only back leaves the menu,
// and close, like Ctrl+C or Ctrl+Break, opens the exit confirmation.
void scene_administrator_choice() {
    Button import(55, 7, "  导入学生资料  ");
    Button search(55, 11, "  查找学生资料  ");
    Button card(55, 15, "   校园卡操作   ");
    Button statistics(55, 19, "统计图书馆内同学");
    Button close = make_close();
    Button back = make_back();
    Layout layout;
    layout.caption = "> 管理员操作";
    menu_scene(layout, {open(import, scene_administrator_import),
                        open(search, scene_administrator_search),
                        open(card, scene_administrator_card),
                        open(statistics, scene_administrator_count_library_member),
                        exit_confirmation(close), leave(back)});
}

// Same pattern as the menu above. Neither import way leaves this menu by itself; its back button
// returns here.
void scene_administrator_import() {
    Button byhand(55, 7, "手动导入");
    Button byfile(55, 11, "文件导入");
    Button close = make_close();
    Button back = make_back();
    Layout layout;
    layout.caption = "> 管理员操作 > 导入学生资料";
    menu_scene(layout, {open(byhand, scene_administrator_import_byhand),
                        open(byfile, scene_administrator_import_byfile),
                        exit_confirmation(close), leave(back)});
}

void scene_administrator_import_byhand() {
    Textbox name(15, 7, 40, 36, "   姓名  ", false);
    Textbox school(15, 10, 40, 36, "   学院  ", false);
    Textbox major(15, 13, 40, 36, "   专业  ", false);
    Textbox Class(15, 16, 40, 36, "   班级  ", false);
    Textbox ID(15, 19, 40, 8, "学号(8位)", false);
    Button confirm(42, 22, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form("> 管理员操作 > 导入学生资料 > 手动导入", {&name, &school, &major, &Class, &ID},
              confirm, close, back);
    form.on_confirm = [&] {
        // The id is read once and used both for the check and for the conversion, so the two
        // always see the same text.
        const std::string id_text = ID.getContent();
        // Emptiness only: a text of blanks is a text, and the archive carries it.
        if (!fields_ok(is_id(id_text) && !name.getContent().empty() &&
                       !school.getContent().empty() && !major.getContent().empty() &&
                       !Class.getContent().empty())) {
            // A failed check has already shown the format box; the redraw clears the screen and
            // draws the form again.
            return After::Redraw;
        }
        // The verdict is printed at column 52, row 23 and stays for 2 s, then the form is redrawn.
        return message_then_redraw(52, 23, [&] {
            const Student new_student(name.getContent(), school.getContent(),
                                      major.getContent(), Class.getContent(),
                                      change_id(id_text));
            // The sentinel holds 00000000, so that number is refused here too.
            if (find(*root, new_student.get_id()) != nullptr) {
                window_failed_add();
                return;
            }
            // The node is made only after the duplicate check, so a refused number allocates
            // nothing; add then links the node into the register.
            Node* new_node = new Node(new_student);
            add(*root, *new_node);
            window_sucess_add();
        });
    };
    form_scene(form);
}

void scene_administrator_import_byfile() {
    Button close = make_close();
    Button back = make_back();
    Layout layout;
    layout.caption = "> 管理员操作 > 导入学生资料 > 文件导入";
    // The import runs at every drawing, the redraw after a cancelled exit included.
    layout.texts = [] {
        // The guard draws its rows from row 7 and answers whether the file exists and can be read.
        // Only then is the file imported, with any refusal shown on row 10.
        if (window_import_student()) import_file(root);
    };
    menu_scene(layout, {leave(back), exit_confirmation(close)});
}
