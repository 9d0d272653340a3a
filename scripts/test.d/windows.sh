#!/usr/bin/env bash
# The Windows cross-build: the library and, once it exists, the program.
# Usage: windows.sh <repository root>
set -euo pipefail
top=$(cd "${1:?usage: windows.sh REPOSITORY_ROOT}" && pwd)
out=${CARD_WINDOWS_BUILD:-$top/build/windows}
command -v x86_64-w64-mingw32-g++-posix >/dev/null || {
    echo "x86_64-w64-mingw32-g++-posix is missing (Debian package g++-mingw-w64-x86-64-posix)" >&2
    exit 1
}
cmake -S "$top" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static
targets=(card_core)
help=$(cmake --build "$out" --target help)
if grep -q '\bcard_manager\b' <<<"$help"; then
    targets+=(card_manager)
fi
cmake --build "$out" -j4 --target "${targets[@]}"
echo "windows cross-build: built ${targets[*]}"
