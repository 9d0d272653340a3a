#!/usr/bin/env bash
# The Windows cross-build: the program and the test programs, which then run under
# Wine without a display, in a Wine prefix of their own inside the build folder.
# Usage: windows.sh <repository root>
set -euo pipefail
top=$(cd "${1:?usage: windows.sh REPOSITORY_ROOT}" && pwd)
out=${CARD_WINDOWS_BUILD:-$top/build/windows}
wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ] || ! command -v wineserver >/dev/null; then
    echo "Wine is missing: the Windows tests cannot run (Debian packages wine64 and wine)" >&2
    exit 1
fi
start=$SECONDS
"$top/scripts/windows-build" "$top"
jobs=${CARD_JOBS:-$(nproc)}

export WINEDEBUG=-all WINEPREFIX="$out/wine" WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first start makes the prefix; done once here, so the test programs don't race to.
"$wine" cmd /c exit >/dev/null 2>&1 || true
ctest --test-dir "$out" --output-on-failure --no-tests=error -j"$jobs" --timeout 600

# The program itself, with no console to read from: it must end by itself, not spin.
status=0
(cd "$out" && timeout 60 "$wine" ./card_manager.exe </dev/null >/dev/null 2>no_console.err) ||
    status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] ||
    ! grep -q "console input cannot be read" "$out/no_console.err"; then
    echo "card_manager.exe with no console: status $status (124: still running after 60 s)" >&2
    cat "$out/no_console.err" >&2
    exit 1
fi

# What ran: GoogleTest's own count, from each program's summary.
ran=$(grep -ho '^\[==========\] [0-9]* tests\? from' "$out/Testing/Temporary/LastTest.log" |
      awk '{ n += $2 } END { print n + 0 }')
echo "windows: $ran tests passed under Wine in $((SECONDS - start)) s"
