#!/usr/bin/env bash
# The administrator's main road in a real terminal: load a prepared archive with one
# activated card, import students from a prepared import file, add one by hand, look one
# up, freeze and reissue the activated card, and leave through "退出" with the export.
# Usage: administrator.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init admin
bin="$(program_in "$1" card_manager)"
command -v iconv >/dev/null || { echo "iconv is missing" >&2; exit 1; }

mkdir "$work/data"
# One activated card, no password ("$"), no records.
cat >"$work/data/save.txt" <<'EOF'
Zhao CS SE 2001 20200001
0.000000 0 120200001 0 1 $
0
0
EOF
# Two good lines (one with a Chinese name, in GBK as the file is) and a malformed one.
printf '张三 CS SE C1 20210001\nbad line\nWang EE AI C2 20210002\n' |
    iconv -f UTF-8 -t GBK >"$work/data/import.txt"

start_program "$bin"

expect 38 8 "是否导入已有存档？"
click 35 11                                     # "是"
expect 34 6 "欢迎使用Nelk校园卡管理系统"
click 24 15                                     # "管理员操作"
expect 5 5 "> 管理员操作 "

# The import file.
click 60 8                                      # "  导入学生资料  "
expect 5 5 "> 管理员操作 > 导入学生资料 "
click 58 12                                     # "文件导入"
expect 5 5 "> 管理员操作 > 导入学生资料 > 文件导入"
expect 34 9 "有访问权限，即将导入"              # the terminal pads each "…" with a blank
expect 34 10 "第1位同学成功录入"
expect 34 11 "第2位同学格式错误！！"
expect 34 12 "第3位同学成功录入"
click 4 2                                       # "返回"
expect 5 5 "> 管理员操作 > 导入学生资料 "

# One student by hand; the same number again is refused.
click 58 8                                      # "手动导入"
expect 5 5 "> 管理员操作 > 导入学生资料 > 手动导入"
click 40 8 && type_text "Li Ming"
click 40 11 && type_text "CS"
click 40 14 && type_text "SE"
click 40 17 && type_text "C3"
click 40 20 && type_text "20210003"
expect 28 20 "20210003"
click 45 23                                     # "确认"
expect 52 23 "成功添加该同学"
expect 52 23 "              "                   # the redraw after the pause
expect 28 8 "Li Ming "
click 45 23
expect 52 23 "该学号已存在，添加失败"
click 4 2
expect 5 5 "> 管理员操作 > 导入学生资料 "
click 4 2
expect 5 5 "> 管理员操作 "

# Look-ups: an imported student, the hand-entered one, nobody.
click 60 12                                     # "  查找学生资料  "
expect 5 5 "> 管理员操作 > 查找学生资料"
click 50 8 && type_text "20210001"
click 47 12                                     # "确认"
expect 54 13 "存在此人！"
expect 0 14 "张三 CS SE C1 20210001 "
click 50 8 && type_text $'\x7f'
expect 45 8 "2021000 "
type_text "3"
click 47 12
expect 0 14 "Li Ming CS SE C3 20210003 "
click 50 8 && type_text $'\x7f'"9"
click 47 12
expect 54 13 "不存在此人！"
click 4 2
expect 5 5 "> 管理员操作 "

# Freeze the archive's activated card, then reissue it.
click 60 16                                     # "   校园卡操作   "
expect 5 5 "> 管理员操作 > 校园卡操作 "
click 58 8                                      # "冻结校园卡"
expect 5 5 "> 管理员操作 > 校园卡操作 > 冻结校园卡"
click 50 8 && type_text "20200001"
click 47 12
expect 54 12 "该卡冻结成功"
click 47 12
expect 54 12 "该卡已冻结，冻结失败!"
click 4 2
click 58 16                                     # "补办校园卡"
expect 5 5 "> 管理员操作 > 校园卡操作 > 补办校园卡"
click 50 8 && type_text "20200001"
expect 42 8 "20200001"
click 47 12
expect 54 12 "补办成功，原卡已作废！"
click 4 2
expect 5 5 "> 管理员操作 > 校园卡操作 "
click 4 2
expect 5 5 "> 管理员操作 "
click 4 2
expect 34 6 "欢迎使用Nelk校园卡管理系统"

# Out through "退出", writing the archive.
click 85 2                                      # "退出"
expect 38 5 "真的要离开了吗QwQ"
click 44 9                                      # " 退出 "
expect 38 8 "是否新建导出存档？"
click 35 11                                     # "是"
expect_exit 1
# The reissued card is in the archive under its new number, no longer frozen.
grep -q '^0\.000000 0 220200001 ' "$work/data/save.txt" ||
    { echo "FAIL: reissued card not in the archive:" >&2; cat "$work/data/save.txt" >&2; exit 1; }

# Loaded again, the archive gives back every student, the hand-typed blank included.
start_program "$bin"
expect 38 8 "是否导入已有存档？"
click 35 11                                     # "是"
click 24 15                                     # "管理员操作"
expect 5 5 "> 管理员操作 "
click 60 12                                     # "  查找学生资料  "
expect 5 5 "> 管理员操作 > 查找学生资料"
for line in "张三 CS SE C1 20210001" "Wang EE AI C2 20210002" "Li Ming CS SE C3 20210003"; do
    click 50 8 && type_text $'\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f'"${line##* }"
    click 47 12
    expect 54 13 "存在此人！"
    expect 0 14 "$line "
done
click 85 2                                      # "退出"
expect 38 5 "真的要离开了吗QwQ"
click 44 9                                      # " 退出 "
expect 38 8 "是否新建导出存档？"
click 55 11                                     # "否"
expect_exit 1
echo "administrator road: passed"
