#!/usr/bin/env bash
# The toolkit demo in a real terminal emulator (tmux, 94 by 25): real mouse reports and
# keys go in, the screen comes out. Frame glyphs must take one column each, Chinese
# labels two, and the typed text and the masked box's stars must stand in their cells.
# Usage: toolkit_demo.sh <build folder of the program>
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init toolkit-demo
demo="$(program_in "${1:?usage: toolkit_demo.sh BUILD_DIR}" toolkit_demo)"

driver_conf=$work/tmux.conf
printf 'set -g status off\nset -g default-terminal screen-256color\n' >"$driver_conf"
run_demo="stty -a >stty.before; '$demo'; echo \$? >status; stty -a >stty.after; sleep 600"
start_session "$run_demo"

rep() { local s='' i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }

# The screen as drawn: the "退出" button at (83,1), the boxes' frames from column 18.
expect_line 3 "$(blanks 34)控件演示：点击文本框后输入$(blanks 23)┗━━━━━━┛"
expect_line 1 "$(blanks 83)┏━━━━━━┓"
expect_line 2 "$(blanks 83)┃ 退出 ┃"
expect_line 6 "$(blanks 18)┏$(rep ━ 28)┓"
expect_line 7 "$(blanks 12)姓名：┃$(blanks 28)┃"
expect_line 8 "$(blanks 18)┗$(rep ━ 28)┛"
expect_line 11 "$(blanks 12)密码：┃$(blanks 28)┃"
expect_line 15 "$(blanks 12)┃ 显示输入 ┃"

# Typing before any box is active is lost.
type_text "lost"
sleep 0.3
expect_line 7 "$(blanks 12)姓名：┃$(blanks 28)┃"

# The name box: Shift letters, shifted digits and punctuation, Backspace.
click 30 7
type_text 'Ab1!~{}:"<>?_+|xy'
keys BSpace BSpace
expect_line 7 "$(blanks 12)姓名：┃ Ab1!~{}:\"<>?_+|$(blanks 12)┃"
# A long text stops at the box's limit of 20.
type_text '0123456789'
expect_line 7 "$(blanks 12)姓名：┃ Ab1!~{}:\"<>?_+|01234$(blanks 7)┃"

# The masked box shows one star per character; a drag that ends on the box still counts.
keys -l $'\e[<0;22;12M\e[<32;23;12M\e[<0;24;12m'
type_text 'pw12'
expect_line 11 "$(blanks 12)密码：┃ ****$(blanks 23)┃"

# A right click on the button does nothing; a left click shows what was typed.
keys -l $'\e[<2;17;16M\e[<2;17;16m'
sleep 0.3
[ -z "$(row_text 18)" ] || fail "a right click acted"
click 16 15
expect_line 18 "$(blanks 10)姓名：Ab1!~{}:\"<>?_+|01234  密码：pw12"

# "退出" gives the console back and ends with status 1; the terminal is as it was.
click 86 2
wait_file status
[ "$(cat "$work/status")" = 1 ] || fail "exit status $(cat "$work/status"), expected 1"
wait_file stty.after
diff "$work/stty.before" "$work/stty.after" >&2 || fail "the terminal's modes were not given back"

# Ctrl+C is taken as "退出": the terminal is given back too.
rm -f "$work/status" "$work/stty.before" "$work/stty.after"
start_session "$run_demo"
expect_line 2 "$(blanks 83)┃ 退出 ┃"
keys C-c
wait_file status
[ "$(cat "$work/status")" = 1 ] || fail "exit status $(cat "$work/status") after Ctrl+C, expected 1"
wait_file stty.after
diff "$work/stty.before" "$work/stty.after" >&2 || fail "Ctrl+C did not give the terminal's modes back"

# Without a terminal the program stops at once with a message, instead of waiting.
set +e
msg=$(echo | timeout 10 "$demo" 2>&1 >/dev/null)
rc=$?
set -e
[ "$rc" = 2 ] || { echo "FAIL: status $rc without a terminal, expected 2" >&2; exit 1; }
grep -q "terminal" <<<"$msg" || { echo "FAIL: no message without a terminal: [$msg]" >&2; exit 1; }

echo "toolkit demo: all checks passed"
