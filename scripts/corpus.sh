#!/usr/bin/env bash
# Runs the corpus test: the lexer and the derive over the Rust sources of a
# set of Debian crate packages (installed here when missing), reporting how
# many files and declarations it went through.
#
#   scripts/corpus.sh [--quick]
#
# The test stops after QUARVEL_CORPUS_SECONDS (default 120; --quick: 60) and
# says how far it got. It builds corpus_test with the default compiler into
# QUARVEL_CORPUS_BUILD_DIR (default build-corpus/). QUARVEL_SKIP_INSTALL=1
# never calls apt-get; without the packages the test is skipped.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QUARVEL_CORPUS_BUILD_DIR:-$ROOT/build-corpus}"
PACKAGES=(librust-syn-dev librust-serde-json-dev librust-tokio-dev librust-clap-dev
    librust-regex-dev librust-rand-dev librust-nom-dev librust-chrono-dev)
export QUARVEL_CORPUS_SECONDS="${QUARVEL_CORPUS_SECONDS:-120}"
case "${1:-}" in
    --quick) QUARVEL_CORPUS_SECONDS=60 ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

install_packages() {
    local missing=() p
    for p in "${PACKAGES[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "${QUARVEL_SKIP_INSTALL:-0}" = 1 ] || ! command -v apt-get >/dev/null 2>&1; then
        echo "note: missing ${missing[*]}; the corpus test will skip what is not there"
        return 0
    fi
    echo "installing with apt-get (crate sources for the corpus test; apt's output hidden): ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update </dev/null >/dev/null &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" </dev/null >/dev/null
}

# The source directory of each package (its own, not those of its dependencies).
corpus_dirs() {
    local p dirs=()
    for p in "${PACKAGES[@]}"; do
        local d
        d="$(dpkg -L "$p" 2>/dev/null | grep -m1 -E '^/usr/share/cargo/registry/[^/]+$')" && dirs+=("$d")
    done
    local IFS=:
    echo "${dirs[*]}"
}

main() {
    install_packages || echo "warning: could not install the crate packages"
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DQUARVEL_TESTS=ON >/dev/null && ninja -C "$BUILD_DIR" corpus_test >/dev/null || {
        ninja -C "$BUILD_DIR" corpus_test | tail -n 20
        exit 1
    }
    local dirs
    dirs="$(corpus_dirs)"
    [ -n "$dirs" ] && export QUARVEL_CORPUS_DIRS="$dirs"
    "$BUILD_DIR/corpus_test"
}

main
