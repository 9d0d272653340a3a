#!/usr/bin/env bash
# Builds the libFuzzer targets of the two file readers and of the terminal's input
# decoder with clang and runs each for a minute from a copy of its seed corpus; a crash
# (or a leak, or undefined behaviour) fails the step and leaves the input in the run's
# folder.
# Usage: scripts/test.d/fuzz.sh <repository root>   (FUZZ_BUILD_DIR, FUZZ_SECONDS optional)
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
build=${FUZZ_BUILD_DIR:-$top/build/fuzz}
seconds=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCARD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j4 --target archive_fuzz import_fuzz term_input_fuzz

runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
for target in archive import term_input; do
    mkdir -p "$runs/$target/corpus"
    cp "$top/fuzz/corpus/$target/"* "$runs/$target/corpus/"
    echo "fuzzing ${target}_fuzz for ${seconds}s"
    if ! (cd "$runs/$target" &&
          "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
              -artifact_prefix="$runs/$target/" "$runs/$target/corpus" >"$runs/$target/log" 2>&1); then
        tail -n 60 "$runs/$target/log"
        mkdir -p "$top/build/fuzz-crashes"
        cp "$runs/$target/"crash-* "$runs/$target/"leak-* "$runs/$target/"timeout-* \
            "$top/build/fuzz-crashes/" 2>/dev/null || true
        echo "${target}_fuzz failed under the fuzzer; inputs kept in build/fuzz-crashes" >&2
        exit 1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$runs/$target/log" || true
done
