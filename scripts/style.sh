#!/usr/bin/env bash
# Formatting and static checks of the project's own code.
#
#   scripts/style.sh [--check|--fix] [CHECK...]
#
# CHECK is any of: clang-format rustfmt clippy clang-tidy (default: all four).
#   clang-format  the C++ core, its tests and tools against .clang-format
#   rustfmt       the workspace crates and the standalone crates tests/lint and
#                 tests/hygiene against rustfmt.toml
#   clippy        the bridge (quarvel_impl), the support crate (quarvel) and the
#                 viewer (cargo-quarvel-expand),
#                 all targets, with warnings and clippy::pedantic denied
#   clang-tidy    the core's sources (quarvel_impl/core/src) against .clang-tidy,
#                 using the compile database of a non-unity CMake build
#
# --check (the default) changes nothing and exits non-zero when any check
# fails. --fix rewrites the files with clang-format and rustfmt first, then runs
# clippy and clang-tidy as checks: their findings are fixed by hand.
# Every selected check runs even after an earlier one failed; the last line is
# `style: N of M checks passed`.
#
# Environment: QUARVEL_JOBS (parallel clang-tidy runs, default: number of cores),
# QUARVEL_TIDY_BUILD_DIR (CMake directory for the compile database, default
# build-tidy/), CLANG_FORMAT and CLANG_TIDY (the tools, default: clang-format
# and clang-tidy, else their -14 names), CARGO_TARGET_DIR (cargo's usual).
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT" || exit 1

JOBS="${QUARVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
TIDY_BUILD_DIR="${QUARVEL_TIDY_BUILD_DIR:-$ROOT/build-tidy}"

# Files left out of clang-format (none at present).
FORMAT_EXCLUDED=()
# Not all of bench/: bench/work holds generated copies of the crates.
CXX_DIRS=(quarvel_impl fuzz bench/core)

# Crates with their own workspace, formatted on their own.
STANDALONE_CRATES=(tests/lint tests/hygiene)

MODE=check
SELECTED=()
for arg in "$@"; do
    case "$arg" in
        --check) MODE=check ;;
        --fix) MODE=fix ;;
        clang-format | rustfmt | clippy | clang-tidy) SELECTED+=("$arg") ;;
        -h | --help)
            sed -n '2,/^set -uo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "style.sh: unknown argument \`$arg\` (see --help)" >&2
            exit 2
            ;;
    esac
done
[ "${#SELECTED[@]}" -gt 0 ] || SELECTED=(clang-format rustfmt clippy clang-tidy)

# shellcheck source=lib/steps.sh
source "$ROOT/scripts/lib/steps.sh"

# run_check NAME COMMAND...: runs one check and records its result.
run_check() {
    printf '\n==> style: %s\n' "$1"
    record_step "$@" || true
}

# find_tool VARIABLE NAME: the command named by $VARIABLE, else NAME, else NAME-14.
find_tool() {
    local chosen="${!1:-}" candidate
    for candidate in $chosen "$2" "$2-14"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            echo "$candidate"
            return 0
        fi
    done
    echo "style.sh: $2 is not installed (Debian package: $2)" >&2
    return 1
}

# The C++ files clang-format looks after, one per line.
cxx_files() {
    local excluded
    excluded="$(printf '%s\n' "${FORMAT_EXCLUDED[@]}")"
    find "${CXX_DIRS[@]}" \( -name target -o -name 'build*' \) -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print |
        sort | grep -vxF "$excluded"
}

check_clang_format() {
    local tool
    tool="$(find_tool CLANG_FORMAT clang-format)" || return 1
    echo "$("$tool" --version)"
    if [ "$MODE" = fix ]; then
        cxx_files | xargs "$tool" -i
    else
        cxx_files | xargs "$tool" --dry-run -Werror
    fi
}

check_rustfmt() {
    local status=0 crate flag=--check
    [ "$MODE" = fix ] && flag=
    cargo fmt --version || return 1
    cargo fmt --all ${flag:+"$flag"} || status=1
    for crate in "${STANDALONE_CRATES[@]}"; do
        [ -f "$crate/Cargo.toml" ] || continue
        (cd "$crate" && cargo fmt ${flag:+"$flag"}) || status=1
    done
    return "$status"
}

check_clippy() {
    cargo clippy --version || return 1
    cargo clippy -p quarvel_impl -p quarvel -p cargo-quarvel-expand --all-targets -- -D warnings -D clippy::pedantic
}

# The core's sources in the compile database, one per line.
tidy_sources() {
    sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$TIDY_BUILD_DIR/compile_commands.json" |
        grep '/quarvel_impl/core/src/' | sort -u
}

check_clang_tidy() {
    local tool cxx=c++
    tool="$(find_tool CLANG_TIDY clang-tidy)" || return 1
    echo "$("$tool" --version | grep -i version)"
    # clang++ when present, so that the database holds flags clang-tidy reads.
    command -v clang++ >/dev/null 2>&1 && cxx=clang++
    # One compile command per source: the core's unity build is turned off.
    # (CXX only counts when the directory is first configured.)
    CXX="$cxx" cmake -S "$ROOT" -B "$TIDY_BUILD_DIR" -G Ninja \
        -DQUARVEL_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || return 1
    local count
    count="$(tidy_sources | wc -l)"
    if [ "$count" -eq 0 ]; then
        echo "style.sh: no core sources in $TIDY_BUILD_DIR/compile_commands.json" >&2
        return 1
    fi
    echo "clang-tidy on $count sources, $JOBS at a time"
    # Largest sources first, so the slowest runs do not start last. Each run
    # prints its findings at once (less the count of suppressed warnings), so
    # parallel reports do not interleave; xargs fails when any run failed.
    tidy_sources | xargs ls -S | xargs -P "$JOBS" -I{} sh -c \
        'out="$("$0" -p "$1" --quiet "$2" 2>&1)"; status=$?
         out="$(printf "%s\n" "$out" | grep -Ev "^[0-9]+ warnings? generated\.$")"
         [ -z "$out" ] || printf "%s\n" "$out"; exit $status' \
        "$tool" "$TIDY_BUILD_DIR" {}
}

for check in "${SELECTED[@]}"; do
    case "$check" in
        clang-format) run_check "clang-format ($MODE)" check_clang_format ;;
        rustfmt) run_check "rustfmt ($MODE)" check_rustfmt ;;
        clippy) run_check "clippy (quarvel_impl, quarvel, cargo-quarvel-expand; -D warnings -D clippy::pedantic)" check_clippy ;;
        clang-tidy) run_check "clang-tidy (quarvel_impl/core/src)" check_clang_tidy ;;
    esac
done

printf '\n==> style: summary\n'
printf '%s\n' "${SUMMARY[@]}"
echo "style: $PASSED of $((PASSED + FAILED)) checks passed"
[ "$FAILED" -eq 0 ]
