#!/usr/bin/env bash
# The administrator's main road in a real terminal: load a prepared archive with one
# activated card, import students from a prepared import file, add one by hand, look one
# up, freeze and reissue the activated card, and leave through "退出" with the export.
# Usage: administrator.sh <build folder holding card_manager>
set -euo pipefail

bin="$(cd "$1" && pwd)/card_manager"
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing" >&2; exit 1; }
# The system's interpreter starts fastest; any python3 will do.
python="$(command -v /usr/bin/python3 || command -v python3 || true)"
[ -n "$python" ] || { echo "python3 is missing" >&2; exit 1; }
command -v iconv >/dev/null || { echo "iconv is missing" >&2; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8

sock="card-admin-$$"
work="$(mktemp -d)"
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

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

start() {
    rm -f "$work/status"
    tmux -L "$sock" -f /dev/null new-session -d -s main -x 94 -y 25 -c "$work" \
        "'$bin'; echo \$? >'$work/status'"
}
start

screen() { tmux -L "$sock" capture-pane -p -t main 2>/dev/null || true; }

# The text of the cells from (col, row) on, as many cells as `expected` takes: a wide
# character takes two.
cells_py='
import sys, unicodedata
col, row, expected = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def width(ch):
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1
need = sum(width(c) for c in expected)
lines = sys.stdin.read().split("\n")
line = lines[row] if row < len(lines) else ""
out, x = "", 0
for ch in line:
    w = width(ch)
    if x >= col and x + w <= col + need:
        out += ch
    x += w
out += " " * (need - sum(width(c) for c in out))
print(out, end="")
'
cells() { "$python" -c "$cells_py" "$1" "$2" "$3"; }

# Waits until (col, row) shows the text; fails with the screen after 15 seconds.
expect() {
    local col="$1" row="$2" text="$3" got="" until=$((SECONDS + 15))
    while [ "$SECONDS" -lt "$until" ]; do
        got="$(screen | cells "$col" "$row" "$text")"
        [ "$got" = "$text" ] && return 0
        sleep 0.1
    done
    echo "FAIL: expected \"$text\" at ($col,$row), found \"$got\"; the screen:" >&2
    screen >&2
    exit 1
}

# A left click at a console cell (0-based), as the terminal reports it (SGR, 1-based).
click() {
    local x=$(($1 + 1)) y=$(($2 + 1))
    tmux -L "$sock" send-keys -t main -l $'\e'"[<0;$x;${y}M"
    tmux -L "$sock" send-keys -t main -l $'\e'"[<0;$x;${y}m"
}
type_text() { tmux -L "$sock" send-keys -t main -l "$1"; }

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
exited() {
    local until=$((SECONDS + 15))
    while [ "$SECONDS" -lt "$until" ] && [ ! -s "$work/status" ]; do sleep 0.1; done
    [ "$(cat "$work/status" 2>/dev/null)" = 1 ] || { echo "FAIL: no exit status 1" >&2; exit 1; }
}
exited
# The reissued card is in the archive under its new number, no longer frozen.
grep -q '^0\.000000 0 220200001 ' "$work/data/save.txt" ||
    { echo "FAIL: reissued card not in the archive:" >&2; cat "$work/data/save.txt" >&2; exit 1; }

# Loaded again, the archive gives back every student, the hand-typed blank included.
start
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
exited
echo "administrator road: passed"
