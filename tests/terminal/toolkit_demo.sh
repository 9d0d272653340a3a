#!/usr/bin/env bash
# The toolkit demo in a real terminal emulator (tmux, 94 by 25): real mouse reports and
# keys go in, the screen comes out. Frame glyphs must take one column each, Chinese
# labels two, and the typed text and the masked box's stars must stand in their cells.
# Usage: toolkit_demo.sh <build folder of card_core>
set -euo pipefail
build=$(cd "${1:?usage: toolkit_demo.sh BUILD_DIR}" && pwd)
demo=$build/toolkit_demo
[ -x "$demo" ] || { echo "no demo program at $demo" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing" >&2; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
sock=toolkit-demo-$$-$RANDOM
scratch=$(mktemp -d)
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT

printf 'set -g status off\nset -g default-terminal screen-256color\n' >"$scratch/tmux.conf"
tmux -L "$sock" -f "$scratch/tmux.conf" new-session -d -x 94 -y 25 -c "$scratch" \
    "stty -a >stty.before; '$demo'; echo \$? >status; stty -a >stty.after; sleep 600"

screen() { tmux -L "$sock" capture-pane -p; }
line() { screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
fail() {
    echo "FAIL: $*" >&2
    echo "--- screen:" >&2
    screen >&2
    exit 1
}
# Waits (up to 10 s) until row $1 reads exactly $2.
expect_line() {
    local want=$2 got
    for _ in $(seq 100); do
        got=$(line "$1")
        [ "$got" = "$want" ] && return 0
        sleep 0.1
    done
    fail "row $1 is [$got], expected [$want]"
}
wait_file() {
    for _ in $(seq 100); do [ -s "$scratch/$1" ] && return 0; sleep 0.1; done
    fail "no $1 after 10 s"
}
# A left click on console cell (col, row): SGR reports are 1-based.
click() {
    tmux -L "$sock" send-keys -l $'\e'"[<0;$(($1 + 1));$(($2 + 1))M"
    tmux -L "$sock" send-keys -l $'\e'"[<0;$(($1 + 1));$(($2 + 1))m"
}
type_text() { tmux -L "$sock" send-keys -l "$1"; }
sp() { printf '%*s' "$1" ''; }
rep() { local s='' i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }

# The screen as drawn: the "退出" button at (83,1), the boxes' frames from column 18.
expect_line 3 "$(sp 34)控件演示：点击文本框后输入$(sp 23)┗━━━━━━┛"
expect_line 1 "$(sp 83)┏━━━━━━┓"
expect_line 2 "$(sp 83)┃ 退出 ┃"
expect_line 6 "$(sp 18)┏$(rep ━ 28)┓"
expect_line 7 "$(sp 12)姓名：┃$(sp 28)┃"
expect_line 8 "$(sp 18)┗$(rep ━ 28)┛"
expect_line 11 "$(sp 12)密码：┃$(sp 28)┃"
expect_line 15 "$(sp 12)┃ 显示输入 ┃"

# Typing before any box is active is lost.
type_text "lost"
sleep 0.3
expect_line 7 "$(sp 12)姓名：┃$(sp 28)┃"

# The name box: Shift letters, shifted digits and punctuation, Backspace.
click 30 7
type_text 'Ab1!~{}:"<>?_+|xy'
tmux -L "$sock" send-keys BSpace BSpace
expect_line 7 "$(sp 12)姓名：┃ Ab1!~{}:\"<>?_+|$(sp 12)┃"
# A long text stops at the box's limit of 20.
type_text '0123456789'
expect_line 7 "$(sp 12)姓名：┃ Ab1!~{}:\"<>?_+|01234$(sp 7)┃"

# The masked box shows one star per character; a drag that ends on the box still counts.
tmux -L "$sock" send-keys -l $'\e[<0;22;12M\e[<32;23;12M\e[<0;24;12m'
type_text 'pw12'
expect_line 11 "$(sp 12)密码：┃ ****$(sp 23)┃"

# A right click on the button does nothing; a left click shows what was typed.
tmux -L "$sock" send-keys -l $'\e[<2;17;16M\e[<2;17;16m'
sleep 0.3
[ -z "$(line 18)" ] || fail "a right click acted"
click 16 15
expect_line 18 "$(sp 10)姓名：Ab1!~{}:\"<>?_+|01234  密码：pw12"

# "退出" gives the console back and ends with status 1; the terminal is as it was.
click 86 2
wait_file status
[ "$(cat "$scratch/status")" = 1 ] || fail "exit status $(cat "$scratch/status"), expected 1"
wait_file stty.after
diff "$scratch/stty.before" "$scratch/stty.after" >&2 || fail "the terminal's modes were not given back"

# Ctrl+C gives the terminal back too.
rm -f "$scratch/status" "$scratch/stty.before" "$scratch/stty.after"
tmux -L "$sock" kill-server 2>/dev/null || true
tmux -L "$sock" -f "$scratch/tmux.conf" new-session -d -x 94 -y 25 -c "$scratch" \
    "stty -a >stty.before; '$demo'; echo \$? >status; stty -a >stty.after; sleep 600"
expect_line 2 "$(sp 83)┃ 退出 ┃"
tmux -L "$sock" send-keys C-c
wait_file status
[ "$(cat "$scratch/status")" = 130 ] || fail "exit status $(cat "$scratch/status") after Ctrl+C, expected 130"
wait_file stty.after
diff "$scratch/stty.before" "$scratch/stty.after" >&2 || fail "Ctrl+C did not give the terminal's modes back"

# Without a terminal the program stops at once with a message, instead of waiting.
set +e
msg=$(echo | timeout 10 "$demo" 2>&1 >/dev/null)
rc=$?
set -e
[ "$rc" = 2 ] || { echo "FAIL: status $rc without a terminal, expected 2" >&2; exit 1; }
grep -q "terminal" <<<"$msg" || { echo "FAIL: no message without a terminal: [$msg]" >&2; exit 1; }

echo "toolkit demo: all checks passed"
