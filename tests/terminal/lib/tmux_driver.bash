# The tmux plumbing of the terminal tests: a program in a tmux pane of 94 by 25, real
# mouse reports and keys in, the screen out. Sourced, never run on its own:
#
#     . "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
#     driver_init student                 # scratch folder $work, cleanup on every way out
#     bin="$(program_in "$1" card_manager)"
#     start_program "$bin"                # runs in $work; its exit status lands in $work/status
#     expect 38 8 "是否导入已有存档？"      # waits for the text at (col, row)
#     click 35 11; type_text "20210001"
#     expect_exit 1
#
# Each start gets a tmux server of its own (socket name from the script's name, its
# process id and a count), so that scripts running side by side, or a server still going
# down after the last run, never meet; cleanup ends only those servers.

driver_init() {
    command -v tmux >/dev/null || { echo "tmux is missing" >&2; exit 1; }
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset TMUX  # started from inside tmux, the servers must still be our own
    driver_base="card-$1-$$-$RANDOM"
    driver_count=0
    driver_sockets=()
    driver_conf=/dev/null  # tmux options: a file of them, or none
    sock=""
    work="$(mktemp -d)"
    trap driver_cleanup EXIT
}

driver_stop_server() {
    [ -n "$sock" ] || return 0
    tmux -L "$sock" kill-server 2>/dev/null || true
}

driver_cleanup() {
    local entry
    for entry in ${driver_sockets[@]+"${driver_sockets[@]}"}; do
        tmux -L "${entry%%=*}" kill-server 2>/dev/null || true
        rm -f "${entry#*=}"  # tmux leaves its socket file behind
    done
    rm -rf "$work"
}

# The path of a program in the build folder; fails when there is none.
program_in() {
    local dir path
    dir="$(cd "$1" 2>/dev/null && pwd)" || { echo "no build folder $1" >&2; exit 1; }
    path="$dir/$2"
    [ -x "$path" ] || { echo "no program at $path" >&2; exit 1; }
    printf '%s' "$path"
}

# Runs a shell command in a fresh pane (the last server ended first), in $work.
start_session() {
    driver_stop_server
    rm -f "$work/status"
    driver_count=$((driver_count + 1))
    sock="$driver_base-$driver_count"
    tmux -L "$sock" -f "$driver_conf" new-session -d -s main -x 94 -y 25 -c "$work" "$1"
    driver_sockets+=("$sock=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock")
}

# A runner of the program $1 in $work/run.sh, for start_session "bash '$work/run.sh'":
# the terminal's modes before and after it (`stty -a` into $work/before and
# $work/after), its process id in $work/pid, its exit status in $work/status. The shell
# lives through a Ctrl+C, which the program takes.
write_runner() {
    cat >"$work/run.sh" <<RUN
trap : INT
stty -a >'$work/before'
sh -c 'echo \$\$ >"\$1"; exec "\$0"' '$1' '$work/pid'
status=\$?
stty -a >'$work/after'
echo \$status >'$work/status'
RUN
}

# Runs the program; its exit status is written to $work/status.
start_program() { start_session "'$1'; echo \$? >'$work/status'"; }

screen() { tmux -L "$sock" capture-pane -p -t main 2>/dev/null || true; }

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen:" >&2
    screen >&2
    exit 1
}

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

# Waits until (col, row) shows the text; fails with the screen after 15 seconds, or at
# once when the program has ended.
expect() {
    local col="$1" row="$2" text="$3" want line got="" until=$((SECONDS + 15))
    want="$(in_cells "$text")"
    while [ "$SECONDS" -lt "$until" ]; do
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
    fail "expected \"$text\" at ($col,$row), found \"${got//$'\x01'/}\""
}

# The cell where the text first begins on the screen as read back, as "col row"; waits
# up to 10 s for it, then fails.
where_is() {
    local want line prefix row
    want="$(in_cells "$1")"
    for _ in $(seq 100); do
        row=0
        while IFS= read -r line; do
            line="$(in_cells "$line")"
            if [[ "$line" == *"$want"* ]]; then
                prefix="${line%%"$want"*}"
                echo "${#prefix} $row"
                return 0
            fi
            row=$((row + 1))
        done <<<"$(screen)"
        sleep 0.1
    done
    fail "\"$1\" is nowhere on the screen"
}

# Waits (up to 10 s) until the text stands nowhere on the screen.
expect_gone() {
    for _ in $(seq 100); do
        [[ "$(screen)" == *"$1"* ]] || return 0
        sleep 0.1
    done
    fail "\"$1\" is still on the screen"
}

# The row as the terminal shows it, trailing blanks cut.
row_text() { screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }

# Waits (up to 10 s) until the whole row reads exactly the text.
expect_line() {
    local want="$2" got=""
    for _ in $(seq 100); do
        got="$(row_text "$1")"
        [ "$got" = "$want" ] && return 0
        sleep 0.1
    done
    fail "row $1 is [$got], expected [$want]"
}

# Waits (up to 10 s) until a file of $work holds something.
wait_file() {
    for _ in $(seq 100); do
        [ -s "$work/$1" ] && return 0
        sleep 0.1
    done
    fail "no $1 after 10 s"
}

# Waits (up to 15 s) for the program to end and checks its exit status.
expect_exit() {
    local until=$((SECONDS + 15))
    while [ "$SECONDS" -lt "$until" ] && [ ! -s "$work/status" ]; do sleep 0.1; done
    [ "$(cat "$work/status" 2>/dev/null)" = "$1" ] ||
        fail "exit status \"$(cat "$work/status" 2>/dev/null)\", not $1"
    driver_stop_server
}

# A left click at a console cell (0-based), as the terminal reports it (SGR, 1-based).
click() {
    local x=$(($1 + 1)) y=$(($2 + 1))
    tmux -L "$sock" send-keys -t main -l $'\e'"[<0;$x;${y}M"
    tmux -L "$sock" send-keys -t main -l $'\e'"[<0;$x;${y}m"
}
# Leaves through "退出", then " 退出 " and "否" (no export): the program ends with status 1.
quit_without_export() {
    click 85 2                                  # "退出"
    expect 38 5 "真的要离开了吗QwQ"
    click 44 9                                  # " 退出 "
    expect 38 8 "是否新建导出存档？"
    click 56 11                                 # "否"
    expect_exit 1
}
type_text() { tmux -L "$sock" send-keys -t main -l "$1"; }
# Keys by tmux's names (BSpace, C-c, ...).
keys() { tmux -L "$sock" send-keys -t main "$@"; }

blanks() { printf '%*s' "$1" ''; }
