#!/usr/bin/env bash
# Ctrl+Z from a job-control shell and back with fg: while the program is stopped the
# shell has the main screen without mouse reports, and its own modes; after fg the
# program's screen is back whole (a message box included) and takes clicks again. Under
# bash and under dash, which, unlike bash, does not set its own modes again.
# Usage: suspend.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init suspend
bin="$(program_in "$1" card_manager)"

# The pane's mouse modes (any mode, standard only, button motion, SGR reports) and
# whether the alternate screen is on.
modes() {
    tmux -L "$sock" display -p -t main \
        '#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_sgr_flag} #{alternate_on}'
}

# Tries the command for up to 10 s; true once it succeeds.
eventually() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
modes_are() { [ "$(modes)" = "$1" ]; }
screen_is() { [ "$(screen)" = "$1" ]; }
stopped_shown() { screen | grep -q "Stopped"; }

expect_modes() { eventually modes_are "$1" || fail "pane modes [$(modes)], expected [$1]"; }

# `stty -a` typed at the shell runs and shows canonical input and echo on.
canonical_echo_shown() {
    local s
    s="$(screen)"
    grep -Eq '(^| )icanon( |$)' <<<"$s" && grep -Eq '(^| )echo( |$)' <<<"$s"
}
shell_has_its_modes() {
    type_text "stty -a"
    keys Enter
    eventually canonical_echo_shown ||
        fail "the stopped program leaves the shell without canonical input and echo"
}

# Stops the program with Ctrl+Z, checks what the shell has (with the check given, if
# any), and brings it back with fg (the last time with its exit status kept for
# expect_exit).
stop_and_continue() {
    local before
    before="$(screen)"
    expect_modes "1011 1"
    keys C-z
    expect_modes "0000 0"
    eventually stopped_shown || fail "the shell does not report the program stopped"
    if [ -n "${2:-}" ]; then "$2"; fi
    type_text "$1"
    keys Enter
    expect_modes "1011 1"
    if ! eventually screen_is "$before"; then
        printf -- '--- expected:\n%s\n' "$before" >&2
        fail "the screen is not as it was before the stop"
    fi
}

# Through "退出", without writing the archive.
leave() {
    click 85 2                                  # "退出"
    expect 38 5 "真的要离开了吗QwQ"
    click 44 9                                  # " 退出 "
    expect 38 8 "是否新建导出存档？"
    click 56 11                                 # "否"
    expect 36 7 "感谢您使用Nelk管理系统"
    expect_exit 1
}

mkdir "$work/data"
: >"$work/data/save.txt"
start_session "exec bash --norc --noprofile -i"
type_text "'$bin'"
keys Enter

expect 38 8 "是否导入已有存档？"
click 35 11                                     # "是"
expect 34 15 "有访问权限，即将导入"
expect 62 15 "学生操作"
stop_and_continue "fg" shell_has_its_modes

click 62 15                                     # "学生操作": clicks reach it again
expect 5 5 "> 学生登录"
click 46 17                                     # "登录" with both boxes empty
expect 42 10 "格式错误"
stop_and_continue "fg; echo \$? >'$work/status'"
keys Enter                                      # closes the box
expect 5 5 "> 学生登录"
leave

start_session "exec dash -i"
type_text "'$bin'"
keys Enter
expect 38 8 "是否导入已有存档？"
click 55 11                                     # "否"
expect 62 15 "学生操作"
stop_and_continue "fg; echo \$? >'$work/status'" shell_has_its_modes
leave
