#!/usr/bin/env bash
# Builds the C++ core's unit tests and the fuzz targets with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs them all with
# ctest: the unit tests, the nesting and corpus tests, and one replay of each
# fuzz target's seeds and saved regression inputs.
#
#   scripts/sanitize.sh [--quick]
#
# --quick only changes the corpus test's time budget (30 s instead of 120 s),
# so the whole step stays within a few minutes.
#
# Environment: QUARVEL_SANITIZE_BUILD_DIR (default build-sanitize/),
# QUARVEL_JOBS (default: number of cores), QUARVEL_SKIP_INSTALL=1.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QUARVEL_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
JOBS="${QUARVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
CORPUS_SECONDS=120
case "${1:-}" in
    --quick) CORPUS_SECONDS=30 ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

# shellcheck source=lib/clang-runtime.sh
source "$ROOT/scripts/lib/clang-runtime.sh"

main() {
    ensure_clang_runtime || exit 1
    CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUARVEL_SANITIZE=ON -DQUARVEL_FUZZ=ON -DQUARVEL_TESTS=ON >/dev/null || exit 1
    # -k 0: build all that builds, so one broken file hides no other result.
    ninja -C "$BUILD_DIR" -j "$JOBS" -k 0 >"$BUILD_DIR/build.log" 2>&1
    local built=$?
    [ "$built" -eq 0 ] || { grep -E "error|FAILED" "$BUILD_DIR/build.log" | head -n 20; }
    # Findings stop at the first report; leaks are reported too.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export QUARVEL_CORPUS_SECONDS="$CORPUS_SECONDS"
    ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$JOBS"
    local tested=$?
    [ "$built" -eq 0 ] && [ "$tested" -eq 0 ]
}

main
