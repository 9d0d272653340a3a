#!/usr/bin/env bash
# The terminal's modes after the program ends are those it had before it started, flow
# control (ixon) included, which the program turns off while it runs: `stty -a` before
# and after, on the way out through "退出" and on Ctrl+C.
# Usage: terminal_modes.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init terminal-modes
bin="$(program_in "$1" card_manager)"

mkdir "$work/data"
write_runner "$bin"

start_in_shell() {
    rm -f "$work/before" "$work/after"
    start_session "bash '$work/run.sh'"
    expect 38 8 "是否导入已有存档？"
    grep -Eq '(^| )ixon( |$)' "$work/before" || fail "the terminal has no flow control to give back"
}

modes_kept() {
    diff "$work/before" "$work/after" >&2 || fail "the terminal's modes changed ($1)"
}

start_in_shell
click 55 11                                     # "否"
expect 62 15 "学生操作"
quit_without_export
modes_kept "through 退出"

start_in_shell
keys C-c
expect 38 5 "真的要离开了吗QwQ"
click 44 13                                     # "按错了"
expect 38 8 "是否导入已有存档？"
kill -TERM "$(cat "$work/pid")"
expect_exit 143
modes_kept "on SIGTERM"
echo "terminal modes: passed"
