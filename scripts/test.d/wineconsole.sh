#!/usr/bin/env bash
# The Windows program in a real console: card_manager.exe in Wine's console window
# (wineconsole) under Xvfb, driven with xdotool as a person would, along one road of
# each role and a Ctrl+C that opens the exit confirmation. The console starts in code
# page 437 (Wine runs in the C.UTF-8 locale) with
# a mode that has no mouse input, so the texts and the clicks prove that the program sets
# the console up itself; and with a buffer taller than its window, a cursor and a title
# of its own, all of which the program must give back at exit with the font, the code
# pages and the mode. console_watch (tests/windows_console), started in the same console,
# starts the program and reads the console's cells and state back for the checks.
# On a failure the build folder's wineconsole/ keeps a screenshot and the last screen.
# Usage: wineconsole.sh <repository root>
set -euo pipefail
top=$(cd "${1:?usage: wineconsole.sh REPOSITORY_ROOT}" && pwd)
out=${CARD_WINDOWS_BUILD:-$top/build/windows}
missing=()
for tool in wine wineconsole wineserver Xvfb xdotool import iconv cmp; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "wineconsole: missing ${missing[*]} (Debian packages wine64, wine, xvfb, xdotool," \
         "imagemagick; scripts/deps test installs them)" >&2
    exit 1
fi
start=$SECONDS
"$top/scripts/windows-build" "$top" card_manager console_watch gbk_bytewise

work=$out/wineconsole
rm -rf "$work"
mkdir -p "$work/data"
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$out/wine" WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

xvfb=
watched=$work  # where console_watch writes what it reads
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    echo "wineconsole: FAIL: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null || true
    if [ -f "$watched/screen.txt" ]; then
        cp "$watched/screen.txt" "$work/failure-screen.txt"
        echo "wineconsole: the console held:" >&2
        sed -n '1,26p' "$watched/screen.txt" >&2
    fi
    echo "wineconsole: screenshot and screen in $work" >&2
    exit 1
}

# Polls until the command after $1 (what is awaited) and $2 (the seconds allowed)
# succeeds. The program's end stops every wait but the one for it.
wait_for() {
    local what=$1 within=$2
    shift 2
    local deadline=$((SECONDS + within))
    until "$@"; do
        [ ! -f "$watched/end.txt" ] || [ "$what" = "the program's end" ] ||
            fail "the program ended while waiting for $what"
        [ "$SECONDS" -lt "$deadline" ] || fail "still waiting after $within s for $what"
        sleep 0.05
    done
}

# Row $1 of the last screen read: characters (one per cell), or with $2 = attr, the
# attributes (two hex digits per cell).
row() {
    local line=$(($1 + 2))
    [ -z "${2:-}" ] || line=$((line + 25))
    sed -n "${line}p" "$watched/screen.txt" 2>/dev/null
}

# The text $3 stands from cell ($1,$2) on.
holds() { local r; r=$(row "$2"); [ "${r:$1:${#3}}" = "$3" ]; }
expect() { wait_for "\"$3\" at ($1,$2)" 20 holds "$@"; }

# The cell ($1,$2) has the attribute $3 (hex).
coloured() { local r; r=$(row "$2" attr); [ "${r:$(($1 * 2)):2}" = "$3" ]; }
colour() { wait_for "attribute $3 at ($1,$2)" 20 coloured "$@"; }

# The console's size, window, code pages and input mode are $1.
console_is() { [ "$(head -1 "$watched/screen.txt")" = "$1" ]; }

click() {
    xdotool mousemove --window "$win" $(((2 * $1 + 1) * width / 188)) $(((2 * $2 + 1) * height / 50)) click 1
}
type_text() { xdotool type --delay 30 "$1"; }

# A window shown with the title $1; its id in $found.
shown() { found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$found" ]; }
gone() { ! shown "$1"; }

# A message box, found by its title, closed with Enter (typed with the pointer on it:
# the keys go where the pointer is).
close_box() {
    wait_for "a message box titled \"$1\"" 20 shown "$1"
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$found")"
    xdotool mousemove --window "$found" $((WIDTH / 2)) $((HEIGHT / 4)) key Return
    wait_for "the box \"$1\" to close" 20 gone "$1"
}

# One card, activated, no password, 1000 yuan; the name is GBK, as in every archive.
printf '张三 CS SE 2001 20200001\r\n1000.000000 0 120200001 0 1 $\r\n0\r\n0\r\n' |
    iconv -f UTF-8 -t GBK >"$work/data/save.txt"
cp "$work/data/save.txt" "$work/archive-before"

Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb's display number" 20 test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"

# Wine's own start makes or updates the prefix; the windows come after.
wine cmd /c exit >/dev/null 2>&1 || true
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Starts the program $2 in a console window of its own, in the folder $1, beside
# console_watch, which writes what it reads there too.
in_console() {
    watched=$1
    (cd "$watched" && exec wineconsole "$(winpath "$out/tests/console_watch.exe")" \
        "$(winpath "$watched")" "$(winpath "$2")" >"$watched/wineconsole.log" 2>&1) &
}

# Double-byte characters whose two bytes come in two writes stand whole in the
# console; each byte that is no part of a character shows as one "?", as on POSIX; a
# lone first byte before a cursor move shows as "?" where it stood, and the text after
# the move starts clean. Through a pipe the bytes pass unchanged.
mkdir "$work/bytewise"
in_console "$work/bytewise" "$out/tests/gbk_bytewise.exe"
wait_for "the program's end" 60 test -f "$watched/end.txt"
bytewise_holds() {
    local want=$1 got=${2%"${2##*[! ]}"}
    [ "$got" = "$want" ] || fail "GBK written a byte at a time: the console holds \"$got\" where" \
                                 "\"$want\" belongs"
}
bytewise_holds "校园卡 ok" "$(row 0)"
bytewise_holds "?" "$(row 1)"
bytewise_holds "end" "$(row 2)"
bytewise_holds "?|??|??|?P|?啊|" "$(row 3)"
bytewise_holds "张?" "$(row 4)"
bytewise_holds "学号" "$(row 5)"
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
wine "$out/tests/gbk_bytewise.exe" |
    cmp -s - <(gbk '校园卡 ok'; printf '\r\n\x81\r\nend\r\n\x80|\xFF\xFF|\xAA\xA1|\xFE\x50|\xFE\xB0\xA1|\r\n'
               gbk 张; printf '\xB0'; gbk 学号; printf '\r\n') ||
    fail "GBK written a byte at a time to a pipe: the bytes changed"

in_console "$work" "$out/card_manager.exe"

# The window's title is the program's own, right in any code page.
wait_for "a console window titled \"Nelk校园卡管理系统\"" 60 shown "Nelk校园卡管理系统"
win=$found
started=$(cat "$watched/start.txt")
first=${started%%$'\n'*}
case "$first" in
    "cp 936 "* | *" 936 mode"*) fail "the console started in code page 936: nothing would be tested ($first)" ;;
esac
read -r _ _ rows _ _ top _ bottom < <(sed -n 2p "$watched/start.txt")
[ "$rows" -gt $((bottom - top + 1)) ] ||
    fail "the console started with a buffer no taller than its window: nothing would be tested" \
         "($(sed -n 2p "$watched/start.txt"))"

# The start question: the set-up made the console 94 by 25, GBK, mouse on.
expect 38 8 "是否导入已有存档？"
wait_for "the console's state \"size 94 25 window 0 0 93 24 cp 936 936 mode 91\"" 20 \
    console_is "size 94 25 window 0 0 93 24 cp 936 936 mode 91"
eval "$(xdotool getwindowgeometry --shell "$win")"
width=$WIDTH height=$HEIGHT
[ $((width % 94)) -eq 0 ] && [ $((height % 25)) -eq 0 ] ||
    fail "the window is $width by $height pixels: not 94 by 25 whole cells"
colour 38 8 f9
click 36 11                                      # "是"
expect 34 15 "有访问权限，即将导入"
expect 34 6 "欢迎使用Nelk校园卡管理系统"
expect 21 18 "警告:若退出程序请点击"

# The card machine: a recharge, then a payment over the 500 limit.
form() {
    click 40 8 && type_text 120200001
    expect 32 8 "120200001"
    colour 32 8 fc                               # the active box is red
    click 40 11 && type_text "$1"
    click 40 14 && type_text "$2"
    click 40 17 && type_text 20200701
    expect 32 17 "20200701"
    colour 32 8 f9
    click 46 20                                  # "确认"
    expect 54 20 "$3"
    expect 54 20 "    "                          # the redraw after the pause
    click 4 2                                    # "返回"
    expect 57 8 " 学生充值 "
}
click 44 15                                      # "机器操作"
expect 5 5 "> 机器操作"
click 60 8
expect 5 5 "> 机器操作 > 学生充值"
form 100 bank "交易成功"
click 60 12
expect 5 5 "> 机器操作 > 学生消费"
form 500.01 shop "交易金额大于500元，交易失败！"
click 4 2
expect 34 6 "欢迎使用Nelk校园卡管理系统"

# The student: a wrong password, the box, then the right one (none) and the balance.
click 64 15                                      # "学生操作"
expect 5 5 "> 学生登录"
click 40 8 && type_text 20200001
click 40 13 && type_text x
expect 38 13 "*"
click 46 17                                      # "登录"
close_box "学号或密码错误"
expect 5 5 "> 学生登录"
click 40 13 && xdotool key BackSpace
expect 38 13 " "
click 46 17
expect 5 5 "> 学生操作"
expect 10 7 "该卡余额:1100"
colour 10 7 fc
click 85 2                                       # "注销"
expect 62 15 "学生操作"

# The administrator: a look-up, with the name from the archive.
click 24 15                                      # "管理员操作"
expect 5 5 "> 管理员操作"
click 60 12
expect 5 5 "> 管理员操作 > 查找学生资料"
click 50 8 && type_text 20200001
click 47 12                                      # "确认"
expect 54 13 "存在此人！"
expect 0 14 "张三 CS SE 2001 20200001"
click 4 2
expect 5 5 "> 管理员操作"
click 4 2
expect 34 6 "欢迎使用Nelk校园卡管理系统"

# Ctrl+C, taken by the console control handler: the exit confirmation, and "按错了"
# goes back to the welcome screen.
xdotool key ctrl+c
expect 38 5 "真的要离开了吗QwQ"
click 44 13                                      # "按错了"
expect 21 18 "警告:若退出程序请点击"

# The exit with the export; the console is given back.
click 85 2                                       # "退出"
expect 38 5 "真的要离开了吗QwQ"
click 44 9
expect 38 8 "是否新建导出存档？"
click 36 11                                      # "是"
expect 36 7 "感谢您使用Nelk管理系统"
wait_for "the program's end" 20 test -f "$watched/end.txt"
# Everything as found (code pages, mode, buffer and window, cursor, font, title) but the
# colour, which is grey on black.
ended=$(cat "$watched/end.txt")
expected="status 1"$'\n'"${first% attr *} attr 7"$'\n'"${started#*$'\n'}"
[ "$ended" = "$expected" ] ||
    fail "the console at the end is not as it was found (< expected, > found):"$'\n'"$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$ended") | grep '^[<>]')"

printf '张三 CS SE 2001 20200001\r\n1100.000000 0 120200001 0 1 $\r\n0\r\n1\r\n100.000000 bank 20200701\r\n' |
    iconv -f UTF-8 -t GBK >"$work/archive-expected"
cmp "$work/data/save.txt" "$work/archive-expected" ||
    fail "the export differs from $work/archive-expected: $(od -c "$work/data/save.txt" | head -5)"
cmp "$work/data/save.txt.bak" "$work/archive-before" || fail "the .bak is not the archive it replaced"
echo "wineconsole: the four roads passed in Wine's console in $((SECONDS - start)) s"
