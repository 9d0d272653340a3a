#!/usr/bin/env bash
# Hostile mouse and paste input in a real terminal: presses of the middle and the right
# button whose releases never come, in the SGR and the X10 form, stall no click on a
# button, a text box or a box's "[ OK ]"; a click report cut by a pause types nothing;
# a paste holding a click and a key sequence only types.
# Usage: mouse_and_paste.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init mouse-and-paste
bin="$(program_in "$1" card_manager)"
mkdir "$work/data"

# Presses on a blank cell (49,4) whose releases never come.
held_presses() {
    tmux -L "$sock" send-keys -t main -l $'\e[<1;50;5M' $'\e[<2;50;5M' $'\e[M!R%' $'\e[M"R%'
}

start_program "$bin"
expect 38 8 "是否导入已有存档？"
click 55 11                                     # "否"
expect 62 15 "学生操作"

held_presses
click 62 15                                     # "学生操作"
expect 5 5 "> 学生登录"

held_presses
click 40 8                                      # the student number's box
type_text "1"
expect 38 8 "1 "

# A click on the password's box cut by a pause longer than the short one.
tmux -L "$sock" send-keys -t main -l $'\e[<0;41;1'
sleep 0.3
tmux -L "$sock" send-keys -t main -l $'4M\e[<0;41;14m'
type_text "ab"
expect 38 13 "** "
expect 38 8 "1 "

# Pasted: a whole click on "退出", an Enter and a key sequence; they only type.
click 40 8
keys BSpace
expect 38 8 "  "
tmux -L "$sock" set-buffer -b hostile $'\e[<0;86;3M\e[<0;86;3m\r\e[D'
tmux -L "$sock" paste-buffer -p -d -b hostile -t main
expect 38 8 "[<0;86;3M[<0;86;3m[D "
sleep 0.5
[[ "$(screen)" != *"真的要离开了吗"* ]] || fail "the pasted click pressed 退出"
expect 5 5 "> 学生登录"

held_presses
click 46 17                                     # "登录": the student number is malformed
expect 42 10 "格式错误"
read -r col row <<<"$(where_is "[ OK ]")"
held_presses
click $((col + 2)) "$row"
expect_gone "[ OK ]"
expect 5 5 "> 学生登录"

quit_without_export
echo "mouse and paste: passed"
