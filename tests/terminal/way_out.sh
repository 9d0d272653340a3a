#!/usr/bin/env bash
# The ways out other than "退出", with real keys and signals. Ctrl+C, and a 0x03 byte
# among typed bytes, open the exit confirmation, whose "按错了" goes back to the form as
# it was. After a payment, SIGHUP, SIGTERM and SIGQUIT from outside, and the pane
# killed, each leave a rescue file in data/ that holds the payment and loads whole, with
# the terminal's modes as before the start where a terminal is left; one that cannot be
# written (data/ read-only or gone) touches no file and still ends. The next start
# names the rescue file in a box before the start question and leaves it there; with
# nothing changed since the load, a hang-up writes nothing.
# Usage: way_out.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init way-out
bin="$(program_in "$1" card_manager)"

mkdir "$work/data" "$work/kept"
archive='Li CS SE 2001 20200001
0.000000 0 120200001 0 1 $
0
0'
paid='Li CS SE 2001 20200001
100.000000 0 120200001 0 1 $
0
1
100.000000 bank 20200701'
write_runner "$bin"

start() {
    rm -f "$work/before" "$work/after" "$work/pid"
    start_session "bash '$work/run.sh'"
    wait_file pid
}

load() {
    expect 38 8 "是否导入已有存档？"
    click 36 11                                 # "是"
    expect 34 15 "有访问权限，即将导入"
    expect 21 18 "警告:若退出程序请点击"
}

recharge_form() {
    click 44 15                                 # "机器操作"
    expect 5 5 "> 机器操作 "
    click 60 8                                  # "学生充值"
    expect 5 5 "> 机器操作 > 学生充值"
}

pay() {
    recharge_form
    click 40 8 && type_text 120200001
    click 40 11 && type_text 100
    click 40 14 && type_text bank
    click 40 17 && type_text 20200701
    expect 32 17 "20200701 "
    click 46 20                                 # "确认"
    expect 54 20 "交易成功"
    expect 52 20 "$(blanks 40)"                 # the redraw after the pause
}

rescues() { find "$work/data" -maxdepth 1 -name 'save.txt.*.rescue' | sort; }

# The one rescue file written, holding the payment, moved aside as $work/kept/$1.
rescued() {
    local files
    for _ in $(seq 100); do
        files=$(rescues)
        [ -n "$files" ] && break
        sleep 0.1
    done
    [ "$(wc -l <<<"$files")" = 1 ] && [ -n "$files" ] || fail "rescue files after $1: [$files]"
    [[ "$(basename "$files")" =~ ^save\.txt\.[0-9]{8}-[0-9]{6}\.rescue$ ]] ||
        fail "rescue file named $(basename "$files")"
    [ "$(cat "$files")" = "$paid" ] || { echo "FAIL: the rescue after $1 holds:"; cat "$files"; exit 1; } >&2
    [ "$(stat -c %a "$files")" = 600 ] || fail "rescue file mode $(stat -c %a "$files")"
    [ "$(cat "$work/data/save.txt")" = "$archive" ] || fail "the archive changed after $1"
    mv "$files" "$work/kept/$1"
}

modes_kept() {
    wait_file after
    diff "$work/before" "$work/after" >&2 || fail "the terminal's modes changed ($1)"
}

printf '%s\n' "$archive" >"$work/data/save.txt"
chmod 600 "$work/data/save.txt"

# Ctrl+C in a form with a text box active; "按错了" returns to it as it was. A 0x03 byte
# among typed bytes is the same interrupt.
start
load
recharge_form
click 40 8 && type_text 1202
expect 32 8 "1202 "
keys C-c
expect 38 5 "真的要离开了吗QwQ"
click 44 13                                     # "按错了"
expect 5 5 "> 机器操作 > 学生充值"
expect 32 8 "1202 "
click 40 11
keys -H 33 34 03 35
expect 38 5 "真的要离开了吗QwQ"
click 44 13
expect 5 5 "> 机器操作 > 学生充值"
kill -TERM "$(cat "$work/pid")"
expect_exit 143
[ -z "$(rescues)" ] || fail "a rescue file with nothing changed: $(rescues)"

# Each signal after a payment.
for sig in HUP TERM QUIT; do
    start
    load
    pay
    kill -s "$sig" "$(cat "$work/pid")"
    expect_exit $((128 + $(kill -l "$sig")))
    modes_kept "SIG$sig"
    rescued "SIG$sig"
done

# The pane killed: no terminal is left, nor a shell to write the status.
start
load
pay
pid=$(cat "$work/pid")
tmux -L "$sock" kill-pane -t main
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after its pane was killed"
rescued "the pane killed"

# A rescue that cannot be written (data/ read-only, or gone) still ends the program
# within a second with the terminal given back, and changes no file. (Root writes into
# a read-only folder all the same: the store's tests make that open fail instead.)
faults=(gone)
[ "$(id -u)" = 0 ] || faults=(read-only gone)
for fault in "${faults[@]}"; do
    start
    load
    pay
    cp -p "$work/data/save.txt" "$work/kept/archive"
    if [ "$fault" = read-only ]; then chmod a-w "$work/data"; else mv "$work/data" "$work/data.gone"; fi
    sent=$SECONDS
    kill -HUP "$(cat "$work/pid")"
    for _ in $(seq 20); do [ -s "$work/status" ] && break; sleep 0.05; done
    [ -s "$work/status" ] && [ $((SECONDS - sent)) -le 1 ] || fail "no end within a second ($fault data/)"
    expect_exit 129
    modes_kept "a rescue refused ($fault data/)"
    if [ "$fault" = read-only ]; then chmod u+w "$work/data"; else mv "$work/data.gone" "$work/data"; fi
    [ "$(ls "$work/data")" = save.txt ] || fail "files beside the archive after a refused rescue: $(ls "$work/data")"
    cmp "$work/data/save.txt" "$work/kept/archive" || fail "the archive changed ($fault data/)"
done

# The next start: the box names the rescue file before the start question; it stays.
cp "$work/kept/SIGHUP" "$work/data/save.txt.20200101-000000.rescue"
cp "$work/kept/SIGTERM" "$work/data/save.txt.20200101-000000-2.rescue"
start
where_is "发现救援文件" >/dev/null
where_is "data/save.txt.20200101-000000-2.rescue" >/dev/null
where_is "救援文件共 2 个" >/dev/null
[[ "$(screen)" != *"是否导入已有存档？"* ]] || fail "the start question came with the box"
keys Enter
expect 38 8 "是否导入已有存档？"
kill -TERM "$(cat "$work/pid")"
expect_exit 143
[ "$(rescues | wc -l)" = 2 ] || fail "rescue files now: $(rescues)"

# Renamed to the archive, a rescue file loads whole; with nothing changed since, a
# hang-up writes nothing.
rm -f "$work/data/"save.txt.*.rescue
cp "$work/kept/SIGQUIT" "$work/data/save.txt"
start
load
click 44 15                                     # "机器操作"
click 60 12                                     # "学生消费"
expect 5 5 "> 机器操作 > 学生消费"
click 40 8 && type_text 120200001
click 40 11 && type_text 100.01
click 40 14 && type_text shop
click 40 17 && type_text 20200702
expect 32 17 "20200702 "
click 46 20
expect 54 20 "该卡余额不足，请先充值！"           # the rescued balance is 100
kill -HUP "$(cat "$work/pid")"
expect_exit 129
[ -z "$(rescues)" ] || fail "a rescue file with nothing changed since the load: $(rescues)"
echo "way out: passed"
