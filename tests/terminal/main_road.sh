#!/usr/bin/env bash
# The main road in a real terminal: load a prepared archive holding one activated card,
# recharge 100 and pay 30 at the card machine, enter the library, quit through "退出"
# and export; then start again, load, and find the balance of 70, the two records and
# the holder inside the library.
# Usage: main_road.sh <build folder holding card_manager>
set -euo pipefail

bin="$(cd "$1" 2>/dev/null && pwd)/card_manager"
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing" >&2; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8

sock="card-main-road-$$"
work="$(mktemp -d)"
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/data"
cat >"$work/data/save.txt" <<'EOF'
Li CS SE 2001 20200001
0.000000 0 120200001 0 1 $
0
0
EOF

start() {
    rm -f "$work/status"
    tmux -L "$sock" -f /dev/null new-session -d -s main -x 94 -y 25 -c "$work" \
        "'$bin'; echo \$? >'$work/status'"
}

screen() { tmux -L "$sock" capture-pane -p -t main 2>/dev/null || true; }

# A line in cells: each wide character (CJK and full-width forms) is followed by a
# marker for its second cell, so that character offsets are cell offsets.
in_cells() {
    local s="$1" out="" ch cp i
    for ((i = 0; i < ${#s}; i++)); do
        ch="${s:i:1}"
        printf -v cp '%d' "'$ch"
        out+="$ch"
        if ((cp >= 0x2E80 && cp <= 0xFFEF)); then out+=$'\x01'; fi
    done
    printf '%s' "$out"
}

# Waits until (col, row) shows the text; fails with the screen after 15 seconds.
expect() {
    local col="$1" row="$2" text="$3" want line got=""
    want="$(in_cells "$text")"
    for _ in $(seq 150); do
        line="$(screen | sed -n "$((row + 1))p")"
        line="$(in_cells "$line")$(printf '%100s' '')"
        got="${line:col:${#want}}"
        [ "$got" = "$want" ] && return 0
        if [ -e "$work/status" ]; then
            echo "FAIL: the program ended (status $(cat "$work/status")) before \"$text\"" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "FAIL: expected \"$text\" at ($col,$row), found \"${got//$'\x01'/}\"; the screen:" >&2
    screen >&2
    exit 1
}

# Waits for the program to end and checks its exit status.
expect_exit() {
    for _ in $(seq 100); do
        [ -s "$work/status" ] && break
        sleep 0.1
    done
    [ "$(cat "$work/status" 2>/dev/null)" = "$1" ] ||
        { echo "FAIL: exit status \"$(cat "$work/status" 2>/dev/null)\", not $1" >&2; exit 1; }
    tmux -L "$sock" kill-server 2>/dev/null || true
}

# A left click at a console cell (0-based), as the terminal reports it (SGR, 1-based).
click() {
    local x=$(($1 + 1)) y=$(($2 + 1))
    tmux -L "$sock" send-keys -t main -l $'\e'"[<0;$x;${y}M"
    tmux -L "$sock" send-keys -t main -l $'\e'"[<0;$x;${y}m"
}
type_text() { tmux -L "$sock" send-keys -t main -l "$1"; }

blanks() { printf '%*s' "$1" ''; }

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
start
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
start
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
