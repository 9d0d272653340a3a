#!/usr/bin/env bash
# The student's main road in a real terminal: load a prepared archive, close the format
# box by clicks on its "[ OK ]", log in with an empty password, activate the card, set a
# password, log out, log in with it, list the records by date and by place, and leave
# through "退出".
# Usage: student.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init student
bin="$(program_in "$1" card_manager)"

# One card, never activated, no password ("$"), with three payments and one recharge.
# Loading reverses each list: the last record of the file becomes the head.
mkdir "$work/data"
cat >"$work/data/save.txt" <<'EOF'
Zhang CS SE 2001 20210001
79.500000 0 120210001 0 0 $
3
5.500000 canteen 20210105
12.000000 library 20210110
3.000000 canteen 20210120
1
100.000000 bank 20210101
EOF

start_program "$bin"

login() {
    click 62 15                                 # "学生操作"
    expect 5 5 "> 学生登录"
    click 40 8 && type_text "$1"
    expect 38 8 "$1"
    if [ -n "$2" ]; then
        click 40 13 && type_text "$2"
        expect 38 13 "$(printf '%*s' "${#2}" '' | tr ' ' '*') "
    fi
    click 46 17                                 # "登录"
    expect 5 5 "> 学生操作 "
}

expect 38 8 "是否导入已有存档？"
click 35 11                                     # "是"
expect 34 6 "欢迎使用Nelk校园卡管理系统"
expect 62 15 "学生操作"

# "[ OK ]" at (col, row) stands in the middle of the box's last row inside its frame: as
# many blanks on its left as on its right (one more on the right where they are odd),
# and the frame's bottom edge right below that row.
expect_ok_centred() {
    local col="$1" row="$2" line below prefix rest left right
    line="$(in_cells "$(row_text "$row")")"
    below="$(in_cells "$(row_text "$((row + 1))")")"
    prefix="${line:0:col}"
    rest="${line:col+6}"
    [[ "$prefix" == *"│"* && "$rest" == *"│"* ]] || fail "no frame on both sides of [ OK ]"
    prefix="${prefix%│*}"
    rest="${rest%%│*}"
    left=$((col - ${#prefix} - 1))
    right=${#rest}
    [[ "${line:${#prefix}+1:left}${rest}" =~ ^\ *$ ]] || fail "more than blanks beside [ OK ]"
    ((right - left == 0 || right - left == 1)) ||
        fail "[ OK ] has $left blanks on its left and $right on its right"
    [ "${below:${#prefix}:left+right+8}" = "└$(printf '─%.0s' $(seq $((left + right + 6))))┘" ] ||
        fail "the row below [ OK ] is not the box's bottom edge"
}

# The format box closes on a click where its "[ OK ]" stands on the screen, centred: on
# its first cell, then, for a second box, on its last.
click 62 15                                     # "学生操作"
expect 5 5 "> 学生登录"
for cell in 0 5; do
    click 46 17                                 # "登录" with both boxes empty
    expect 42 10 "格式错误"
    at="$(where_is "[ OK ]")"
    read -r col row <<<"$at"
    expect_ok_centred "$col" "$row"
    click $((col + cell)) "$row"
    expect_gone "[ OK ]"
    expect 5 5 "> 学生登录"
done
click 4 2                                       # "返回"
expect 62 15 "学生操作"

login 20210001 ""
expect 10 7 "该卡余额:79.5 "
expect 10 9 "姓名:Zhang "
expect 10 11 "学号:20210001 "
expect 10 19 "卡号:120210001 "

click 60 17                                     # " 激活校园卡 "
expect 5 5 "> 学生操作 > 激活校园卡"
expect 38 9 "成功激活该卡"
click 4 2                                       # "返回"
expect 5 5 "> 学生操作 "

click 60 8                                      # "密码相关操作"
expect 5 5 "> 学生操作 > 密码相关操作 "
click 58 12                                     # "设置密码"
expect 5 5 "> 学生操作 > 密码相关操作 > 设置密码"
click 40 8 && type_text "Pw 12"
expect 32 8 "***** "
click 40 13 && type_text "Pw 12"
expect 32 13 "***** "
click 45 17                                     # "确认"
expect 52 17 "成功设置该卡密码"
expect 57 8 "更改密码"                          # back in the password menu
click 4 2
expect 5 5 "> 学生操作 "
click 85 2                                      # "注销"
expect 62 15 "学生操作"

login 20210001 "Pw 12"
expect 10 7 "该卡余额:79.5 "

click 60 11                                     # "查询消费记录"
expect 5 5 "> 学生操作 > 查询消费记录 "
click 58 8                                      # "按时间查询"
expect 5 5 "> 学生操作 > 查询消费记录 > 按时间查询       格式:2020年7月1日表示为20200701"
click 25 8 && type_text 20210101
click 55 8 && type_text 20210115
expect 52 8 "20210115"
click 73 8                                      # "确认"
expect 40 10 "共 2条查询记录"
expect 20 11 "金额"
expect 32 11 "地点"
expect 66 11 "日期"
expect 20 12 "12          library                           20210110"
expect 20 13 "5.5         canteen                           20210105"
expect 20 14 "$(printf '%60s' '')"
click 4 2
expect 5 5 "> 学生操作 > 查询消费记录 "

click 58 13                                     # "按地点查询"
expect 5 5 "> 学生操作 > 查询消费记录 > 按地点查询"
click 35 8 && type_text canteen
expect 28 8 "canteen"
click 73 8
expect 40 10 "共 2条查询记录"
expect 20 12 "3           canteen                           20210120"
expect 20 13 "5.5         canteen                           20210105"
click 4 2
expect 5 5 "> 学生操作 > 查询消费记录 "
click 4 2
expect 5 5 "> 学生操作 "
click 85 2                                      # "注销"
expect 62 15 "学生操作"

click 85 2                                      # "退出"
expect 38 5 "真的要离开了吗QwQ"
click 44 9                                      # " 退出 "
expect 38 8 "是否新建导出存档？"
click 55 11                                     # "否"
expect_exit 1
echo "student road: passed"
