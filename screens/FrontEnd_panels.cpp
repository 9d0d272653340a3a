// Message panels and the two file guards.
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string>

#include "console/screen_text.h"
#include "console/win32-API.h"
#include "platform/console_api.h"
#include "platform/file_api.h"
#include "screens/FrontEnd.h"
#include "store/file_replace.h"

namespace {

// Every panel ends its line and flushes, so its text stands on the screen before the
// caller moves the cursor again. The names, paths and reasons that a panel is given come
// from outside (a link's target, a folder's name), so they take the screen text rule.
void line(const char* text) { std::cout << text << std::endl; }

// The number touches the texts on both sides; to_string ignores any width or
// alignment left on the stream.
void line(const char* before, int number, const char* after) {
    std::cout << before << std::to_string(number) << after << std::endl;
}

constexpr int kSaveGuardRow = 13;
constexpr int kProgressRow = kSaveGuardRow + 3;  // the row under the guard's three

std::string progress_text(std::size_t done, std::size_t total) {
    return "正在转换旧密码 " + std::to_string(done) + "/" + std::to_string(total);
}

struct Guard {
    const char* path;
    int first_row;
    const char* announcement;
    const char* not_found;
    bool end_lines;
};

void say(const Guard& g, const std::string& text) {
    std::cout << text;
    if (g.end_lines) std::cout << '\n';
    std::cout.flush();
}

// Read permission is what the readers need, so that is the access test (mode 4 is
// read permission on Windows too).
bool run_guard(const Guard& g) {
    go_to_x_y(34, g.first_row);
    say(g, g.announcement);
    go_to_x_y(34, g.first_row + 1);
    const char* const refused = "无访问权限，请检查权限设置！";
    const auto denied = [](int e) { return e == EACCES || e == EPERM; };
    if (_access(g.path, 0) != 0) {
        const int e = errno;
        say(g, e == ENOENT    ? std::string(g.not_found)
               : denied(e)    ? std::string(refused)
               : e == ENOTDIR ? std::string("data不是文件夹，请检查data文件夹！")
                              : "无法查看文件（" + reason_of(e) + "）");
        return false;
    }
    say(g, "已找到文件，正在检查访问权限");
    go_to_x_y(34, g.first_row + 2);
    const int checked = _access(g.path, 4);
    const int e = errno;
    if (checked == 0) {
        // The reader refuses anything else and says why.
        platform::FileInfo there;
        const bool regular = platform::stat_file(g.path, there) && there.kind == platform::FileKind::regular;
        say(g, regular ? "有访问权限，即将导入……" : "该处不是普通文件，无法导入！");
        return true;
    }
    say(g, denied(e) ? std::string(refused) : "无法检查访问权限（" + reason_of(e) + "）");
    return false;
}

}  // namespace

void window_show_nofind() { line("不存在此人！"); }
void window_sucess_add() { line("成功添加该同学"); }
void window_failed_add() { line("该学号已存在，添加失败"); }
void window_failed_activation() { line("该卡已激活，激活失败"); }
void window_sucess_activation() { line("成功激活该卡"); }
void window_failed_setpassword() { line("该卡已设置密码，设置失败"); }
void window_sucess_setpassword() { line("成功设置该卡密码"); }
void window_please_activation() { line("请先激活该卡!!!"); }
void window_please_setpassword() { line("请先设置该卡密码!!!"); }
void window_sucess_changepassword() { line("密码更改成功"); }
void window_failed_frozen() { line("该卡已冻结，冻结失败!"); }
void window_sucess_frozen() { line("该卡冻结成功"); }
void window_failed_unfrozen() { line("该卡已解冻，解冻失败!"); }
void window_sucess_unfrozen() { line("该卡解冻成功"); }
void window_failed_reissue() { line("原卡未冻结,补办失败!!！"); }
void window_sucess_reissue() { line("补办成功，原卡已作废！"); }
void window_please_unfrozen() { line("该卡已冻结，请先解冻!"); }
void window_scrap_card() { line("该卡已挂失或非法，请联系工作人员！"); }
void window_failed_in() { line("该同学已在图书馆内，请勿重复进入！"); }
void window_sucess_in() { line("成功进入图书馆"); }
void window_failed_out() { line("该同学已离开图书馆内，请勿重复离开！"); }
void window_sucess_out() { line("成功离开图书馆"); }
void window_statistics_indoor() { line("下面将展示仍在图书馆内的同学名单："); }
void window_running_low() { line("该卡余额不足，请先充值！"); }
void window_failed_transaction() { line("交易金额大于500元，交易失败！"); }
void window_sucess_transaction() { line("交易成功"); }

void window_show_find(Node* node) {
    line("存在此人！");
    node->card.show();
}

void window_sucess_import(int count) { line("第", count, "位同学成功录入"); }
void window_failed_import(int count) { line("第", count, "位同学格式错误！！"); }
void window_failed_import_exist(int count) { line("第", count, "位同学学号已存在！！"); }
void window_failed_import_file(const std::string& reason) {
    std::cout << "import.txt未能导入（" << screen_text(reason) << "）" << std::endl;
}
void window_failed_import_read(int count, const std::string& reason) {
    std::cout << "import.txt第" << std::to_string(count) << "行读取失败（" << screen_text(reason) << "），后面未导入"
              << std::endl;
}
void window_show_num(int num) { line("共 ", num, "条查询记录"); }

// After a load that was not whole, the export keeps the archive under a name of its
// own (see output), which the export's box gives.
const char kKeptOnExport[] =
    "现在导出存档将只写入已导入的同学，原存档会另存为带导出日期和时间的.bak文件";

namespace {

// How many students a load that did not end well took.
std::string loaded_text(int count) {
    return count == 0 ? std::string("没有导入任何同学！") : "只导入了前" + std::to_string(count) + "位同学！";
}

}  // namespace

void window_failed_import_save(int count, LoadStop why) {
    const std::string where = "存档在第" + std::to_string(count + 1) + "位同学处中断";
    const std::string text =
        why == LoadStop::changed
            ? "存档在读取时被改动，导入的" + std::to_string(count) + "位同学可能新旧混杂！"
            : where + (why == LoadStop::too_long ? "（数据过长），" : "，") + loaded_text(count);
    MessageBoxA(nullptr, (text + "\n" + kKeptOnExport).c_str(), "存档损坏", MB_OK);
}

void window_failed_read_save(int count, const std::string& reason) {
    const std::string text =
        "存档无法读取（" + screen_text(reason) + "），" + loaded_text(count) + "\n" + kKeptOnExport;
    MessageBoxA(nullptr, text.c_str(), "存档无法读取", MB_OK);
}

void window_refused_read_save(const std::string& reason) {
    const std::string text = "存档无法读取（" + screen_text(reason) +
                             "），没有导入任何同学！\n导出存档前请先移走data文件夹下的save.txt";
    MessageBoxA(nullptr, text.c_str(), "存档无法读取", MB_OK);
}

void window_kept_old_save(const std::string& name, KeptBecause because, const KeptNote& note) {
    static const char* const kWhy[] = {
        "本次没有导入原存档，原存档已另存为",
        "本次没有完整导入原存档，原存档已另存为",
        "存档在本次导入后被改动过，改动后的存档已另存为",
        "存档在上次导出后被改动过，改动后的存档已另存为",
        "原存档无法另存为save.txt.bak",
    };
    std::string text = kWhy[int(because)];
    if (because == KeptBecause::bak_refused) text += "（" + screen_text(note.bak_refused) + "），已另存为";
    text += screen_text(name) + "\n以后的导出不会覆盖它";
    if (note.clear_passwords)
        text += note.owner_only ? "\n它仍含有明文密码，已设为仅本用户可读写" : "\n它仍含有明文密码，请妥善保管";
    MessageBoxA(nullptr, text.c_str(), "存档已导出", MB_OK);
}

void window_failed_export_save(const std::string& why) {
    const std::string text = "存档导出失败：" + screen_text(why) + "\n原存档未改动，请重试或选择“否”";
    MessageBoxA(nullptr, text.c_str(), "导出失败", MB_OK);
}

bool window_import_student() {
    static const Guard g{platform::import_path, 7, "即将导入data文件夹下的import.txt",
                         "文件不存在，请检查文件名！", false};
    return run_guard(g);
}

bool window_import_save() {
    static const Guard g{platform::save_path, kSaveGuardRow, "即将导入data文件夹下的save.txt",
                         "文件不存在，请检查文件名并重启系统以导入存档！", true};
    return run_guard(g);
}

// The count only grows, so each text covers the one before.
void window_hash_progress(std::size_t done, std::size_t total) {
    go_to_x_y(34, kProgressRow);
    std::cout << progress_text(done, total);
    platform::show_screen();
}

void window_hash_progress_end(std::size_t total) {
    go_to_x_y(34, kProgressRow);
    std::cout << std::string(progress_text(total, total).size(), ' ');
    go_to_x_y(0, kProgressRow);  // where the guard left the cursor
}

void window_rescue_files(int count, const std::string& newest) {
    const std::string archive = platform::save_path;
    const std::string text = "上次运行没有经过“退出”结束，未导出的数据已写入救援文件。\n"
                             "最新的救援文件：" + newest + "\n"
                             "救援文件共 " + std::to_string(count) + " 个。\n"
                             "如需载入：先将原有的 " + archive + " 移到别处，\n"
                             "再将救援文件改名为 " + archive + "。";
    MessageBoxA(nullptr, text.c_str(), "发现救援文件", MB_OK);
}
