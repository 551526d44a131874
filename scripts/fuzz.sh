#!/usr/bin/env bash
# Builds the libFuzzer targets of the core (clang++, ASan + UBSan) and runs them.
#
#   scripts/fuzz.sh [--quick] [--seconds N] [--jobs-per-target N] [TARGET...]
#
# TARGET is lexer, derive or wire (default: all three). Each target runs for
# N seconds (default 1800; --quick: 60) on its working corpus under
# fuzz/corpus/<target>/ (created from the seeds, not committed), with the
# seeds and the saved regression inputs replayed first. A finding is written
# to fuzz/findings/<target>/ and makes the script fail (logs: fuzz/logs/); copy it to
# fuzz/regressions/<target>/ once it is diagnosed so that every later run
# (and the replay tests of the fuzz build) keeps checking it.
#
# Environment: QUARVEL_FUZZ_BUILD_DIR (default build-fuzz/), QUARVEL_SKIP_INSTALL=1.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QUARVEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_PER_TARGET=1800
JOBS_PER_TARGET=1
QUICK=0
TARGETS=()
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) SECONDS_PER_TARGET=60; QUICK=1 ;;
        --seconds) SECONDS_PER_TARGET="$2"; shift ;;
        --jobs-per-target) JOBS_PER_TARGET="$2"; shift ;;
        lexer | derive | wire) TARGETS+=("$1") ;;
        *) echo "usage: $0 [--quick] [--seconds N] [--jobs-per-target N] [lexer|derive|wire]..." >&2; exit 2 ;;
    esac
    shift
done
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(lexer derive wire)

# shellcheck source=lib/clang-runtime.sh
source "$ROOT/scripts/lib/clang-runtime.sh"

build() {
    CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUARVEL_SANITIZE=ON -DQUARVEL_FUZZ=ON >/dev/null || return 1
    mkdir -p "$BUILD_DIR"
    # wire_seeds: the derive seeds encoded as bridge buffers, for the wire target.
    ninja -C "$BUILD_DIR" fuzz_lexer fuzz_derive fuzz_wire wire_seeds >"$BUILD_DIR/fuzz-build.log" 2>&1 || {
        grep -E "error|FAILED" "$BUILD_DIR/fuzz-build.log" | head -n 20
        return 1
    }
}

seed_dirs() {
    case "$1" in
        lexer) echo "$ROOT/fuzz/seeds/lexer $ROOT/fuzz/seeds/derive" ;;
        derive) echo "$ROOT/fuzz/seeds/derive" ;;
        wire) echo "$BUILD_DIR/fuzz/wire-seeds" ;;
    esac
}

# run_target NAME: fuzzes one target in the foreground, logs to fuzz/logs/.
run_target() {
    local name="$1"
    local corpus="$ROOT/fuzz/corpus/$name" findings="$ROOT/fuzz/findings/$name" log="$ROOT/fuzz/logs/$name-$(date +%Y%m%d-%H%M%S).log"
    mkdir -p "$corpus" "$findings" "$ROOT/fuzz/logs"
    local before
    before="$(ls "$findings" | wc -l)"
    local extra=()
    [ "$name" = derive ] && extra+=("-dict=$ROOT/fuzz/derive.dict")
    # A long run keeps going after a finding (each one is saved); a quick run
    # stops at the first.
    [ "$QUICK" = 0 ] && extra+=("-fork=$JOBS_PER_TARGET" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    # shellcheck disable=SC2046
    "$BUILD_DIR/fuzz/fuzz_$name" "${extra[@]}" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" $(seed_dirs "$name") "$ROOT/fuzz/regressions/$name" >"$log" 2>&1
    local status=$?
    [ "$(ls "$findings" | wc -l)" -gt "$before" ] && [ "$status" -eq 0 ] && status=1
    echo "$name: exit $status; $(grep -aE '^#[0-9]+' "$log" | tail -n 1)"
    if [ "$status" -ne 0 ]; then
        echo "$name: finding(s) in $findings; log: $log"
        grep -aE '^(==[0-9]+==ERROR|SUMMARY|[a-z ]+: |.*runtime error)' "$log" | grep -v '^INFO' | head -n 5
    fi
    return $status
}

main() {
    ensure_clang_runtime || exit 1
    build || exit 1
    local pids=() name failed=0
    for name in "${TARGETS[@]}"; do
        run_target "$name" &
        pids+=($!)
    done
    local pid
    for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
    echo "fuzz: $((${#TARGETS[@]} - failed)) passed, $failed failed"
    [ "$failed" -eq 0 ]
}

main
