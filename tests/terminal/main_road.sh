#!/usr/bin/env bash
# The main road in a real terminal: load a prepared archive holding one activated card,
# recharge 100 and pay 30 at the card machine, enter the library, quit through "退出"
# and export; then start again, load, and find the balance of 70, the two records and
# the holder inside the library.
# Usage: main_road.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init main-road
bin="$(program_in "$1" card_manager)"

mkdir "$work/data"
cat >"$work/data/save.txt" <<'EOF'
Li CS SE 2001 20200001
0.000000 0 120200001 0 1 $
0
0
EOF

# The start question, answered "是": the archive's guard, then the welcome screen.
load() {
    expect 38 8 "是否导入已有存档？"
    click 36 11                                 # "是"
    expect 34 15 "有访问权限，即将导入"
    expect 21 18 "警告:若退出程序请点击"
    click 44 15                                 # "机器操作"
    expect 5 5 "> 机器操作 "
}

# One visit to a money form from the card machine menu: card, amount, place, date.
money() {
    local button_row="$1" caption="$2" panel="$3"
    click 60 "$button_row"
    expect 5 5 "> 机器操作 > $caption"
    click 40 8 && type_text 120200001
    click 40 11 && type_text "$4"
    click 40 14 && type_text "$5"
    click 40 17 && type_text "$6"
    expect 32 17 "$6 "
    click 46 20                                 # "确认"
    expect 54 20 "$panel"
    expect 52 20 "$(blanks 40)"                 # the redraw after the pause
    expect 32 8 "120200001 "
    click 4 2                                   # "返回"
    expect 57 8 " 学生充值 "
}

gate() {
    local button_row="$1" caption="$2" panel="$3"
    click 60 "$button_row"
    expect 5 5 "> 机器操作 > $caption"
    click 45 8 && type_text 120200001
    expect 38 8 "120200001 "
    click 44 12                                 # "确认"
    expect 52 12 "$panel"
    expect 50 12 "$(blanks 40)"
    click 4 2
    expect 57 8 " 学生充值 "
}

# "退出", " 退出 ", then "是" or "否" at the export question; the farewell.
quit() {
    click 85 2
    expect 38 5 "真的要离开了吗QwQ"
    click 44 9
    expect 38 8 "是否新建导出存档？"
    click "$1" 11
    expect 36 7 "感谢您使用Nelk管理系统"
    expect 41 8 "欢迎下次再来~"
    expect_exit 1
}

# First run: 100 in, 30 out, into the library, and saved at exit.
start_program "$bin"
load
money 8 "学生充值" "交易成功" 100 bank 20200701
money 12 "学生消费" "交易成功" 30 shop 20200702
gate 16 "进入图书馆" "成功进入图书馆"
quit 36                                          # "是"

saved="Li CS SE 2001 20200001
70.000000 0 120200001 1 1 \$
1
30.000000 shop 20200702
1
100.000000 bank 20200701"
[ "$(cat "$work/data/save.txt")" = "$saved" ] ||
    { echo "FAIL: the archive holds:"; cat "$work/data/save.txt"; exit 1; } >&2

# Second run: the balance is 70 (70.01 is refused, 70 would not be), the holder is
# inside, and the student sees the balance; leaving with "否" keeps the archive.
start_program "$bin"
load
money 12 "学生消费" "该卡余额不足，请先充值！" 70.01 shop 20200703
gate 16 "进入图书馆" "该同学已在图书馆内，请勿重复进入！"
click 4 2                                        # back to the welcome screen
expect 62 15 "学生操作"
click 64 15
expect 5 5 "> 学生登录"
click 40 8 && type_text 20200001
click 46 17                                      # "登录", empty password
expect 10 7 "该卡余额:70 "
click 85 2                                       # "注销"
expect 62 15 "学生操作"
quit 56                                          # "否"
[ "$(cat "$work/data/save.txt")" = "$saved" ] ||
    { echo "FAIL: the archive changed:"; cat "$work/data/save.txt"; exit 1; } >&2
echo "main road: passed"
