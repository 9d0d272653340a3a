// The student's record menus and their queries by date range and by place, over the
// consumption list or the recharge list of the student's own card.
#include <functional>
#include <string>

#include "screens/FrontEnd.h"
#include "screens/scene_framework.h"
#include "store/DRAVO.h"

using namespace scene;

namespace {

// Which list a query reads.
enum class List { Consume, Recharge };

// Picks one of the card's two list heads. Either may be null when no record of that kind exists.
Block* head_of(const Node& node, List list) {
    return list == List::Consume ? node.consume_head : node.recharge_head;
}

// The part every query shares once its fields passed: the lookup chain at (40,10), the
// header row, the rows (printed by `list_rows`, counting into `num`) and the count.
void run_query(const Student& student, List list,
               const std::function<void(Block* head, int& num)>& list_rows) {
    // The cursor goes to (40,10) before the lookup, so a refusal prints there. typed_num is null,
    // so the card-number test is skipped and only the student, activation and freeze tests apply.
    go_to_x_y(40, 10);
    Node* node = lookup_chain(student.get_id(), nullptr);
    if (node == nullptr) return;
    // num starts at 0 and list_rows adds each matching row to it. A query with no match still
    // prints the header and a count of 0.
    int num = 0;
    print_at(20, 11, "金额");
    print_at(32, 11, "地点");
    print_at(66, 11, "日期");
    list_rows(head_of(*node, list), num);
    // The count prints at the same cell where a refusal would.
    go_to_x_y(40, 10);
    window_show_num(num);
}

// What tells the two by-date forms apart.
struct DateForm {
    const char* caption;
    const char* begin_label;
    const char* end_label;
    List list;
};

void date_form(const Student& student, const DateForm& kind) {
    Textbox beginDate(10, 7, 14, 8, kind.begin_label, false);
    Textbox endDate(40, 7, 14, 8, kind.end_label, false);
    Button confirm(70, 7, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form(kind.caption, {&beginDate, &endDate}, confirm, close, back);
    form.on_confirm = [&] {
        // Redrawing first clears the rows of an earlier query before the new one prints.
        redraw(form.layout);
        const std::string begin_text = beginDate.getContent();
        const std::string end_text = endDate.getContent();
        if (!fields_ok(!begin_text.empty() && is_date(begin_text) && !end_text.empty() &&
                       is_date(end_text))) {
            return After::Redraw;
        }
        // begin_text and end_text are captured by reference. run_query calls this lambda before
        // they leave scope.
        run_query(student, kind.list, [&](Block* head, int& num) {
            find_date_transaction(head, change_date(begin_text), change_date(end_text), num);
        });
        // ReadOn keeps the rows on screen while input goes on, instead of redrawing them away.
        return After::ReadOn;
    };
    form_scene(form);
}

// What tells the two by-place forms apart.
struct PlaceForm {
    const char* caption;
    List list;
};

void place_form(const Student& student, const PlaceForm& kind) {
    Textbox place(20, 7, 40, 36, "地点", false);
    Button confirm(70, 7, kConfirm);
    Button close = make_close();
    Button back = make_back();

    Form form(kind.caption, {&place}, confirm, close, back);
    form.on_confirm = [&] {
        redraw(form.layout);
        const std::string site = place.getContent();
        // Any non-empty place is accepted, and the text goes to find_site_transaction as typed.
        if (!fields_ok(!site.empty())) return After::Redraw;
        run_query(student, kind.list,
                  [&](Block* head, int& num) { find_site_transaction(head, site, num); });
        return After::ReadOn;
    };
    form_scene(form);
}

// What tells the two record menus apart.
struct RecordMenu {
    const char* caption;
    // The scenes the two buttons open, each handed this student.
    void (*by_date)(Student);
    void (*by_place)(Student);
};

// Each query button opens its scene, and this menu is redrawn with the info panel when that scene
// returns.
void record_menu(const Student& student, const RecordMenu& kind) {
    Button byDate(55, 7, "按时间查询");
    Button byPlace(55, 12, "按地点查询");
    Button close = make_close();
    Button back = make_back();

    Layout layout;
    layout.caption = kind.caption;
    layout.texts = [&] { print_person_infomation(student); };
    menu_scene(layout, {open(byDate, [&] { kind.by_date(student); }),
                        open(byPlace, [&] { kind.by_place(student); }),
                        exit_confirmation(close), leave(back)});
}

}  // namespace

void scene_student_consume_record(Student student) {
    // Both scenes named here read the consumption list.
    record_menu(student, {"> 学生操作 > 查询消费记录", scene_student_consume_record_byDate,
                          scene_student_consume_record_byPlace});
}

void scene_student_recharge_record(Student student) {
    record_menu(student, {"> 学生操作 > 查询充值记录", scene_student_recharge_record_byDate,
                          scene_student_recharge_record_byPlace});
}

void scene_student_consume_record_byDate(Student student) {
    // The caption carries the date format shown to the user: eight digits giving year, month and
    // day.
    date_form(student, {"> 学生操作 > 查询消费记录 > 按时间查询       格式:2020年7月1日表示为20200701",
                        "开始时间", "结束时间", List::Consume});
}

void scene_student_recharge_record_byDate(Student student) {
    date_form(student, {"> 学生操作 > 查询充值记录 > 按时间查询       格式:2020年7月1日表示为20200701",
                        "开始日期", "结束日期", List::Recharge});
}

void scene_student_consume_record_byPlace(Student student) {
    // The same form as the recharge one, but over the consumption list.
    place_form(student, {"> 学生操作 > 查询消费记录 > 按地点查询", List::Consume});
}

void scene_student_recharge_record_byPlace(Student student) {
    place_form(student, {"> 学生操作 > 查询充值记录 > 按地点查询", List::Recharge});
}
