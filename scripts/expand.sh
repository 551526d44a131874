#!/usr/bin/env bash
# Shows what the derive makes of the declarations in a Rust file: runs
# quarvel-expand and, when rustfmt is on PATH, lays the generated code out
# with it. Without rustfmt (or if rustfmt rejects the text) the tool's own
# layout is printed unchanged. Diagnostics go to standard error as usual.
#
#   scripts/expand.sh [--no-rustfmt] [FILE | -]
#
# The exit status is quarvel-expand's: 0 clean, 1 when it printed a
# diagnostic, 2 for unreadable or unlexable input.
#
# QUARVEL_EXPAND names the tool (default: build/quarvel-expand, built by
# `cmake -S . -B build -G Ninja && ninja -C build quarvel-expand`);
# RUSTFMT names the formatter (default: rustfmt from PATH).
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
EXPAND="${QUARVEL_EXPAND:-$ROOT/build/quarvel-expand}"
RUSTFMT="${RUSTFMT:-rustfmt}"

use_rustfmt=1
if [ "${1:-}" = "--no-rustfmt" ]; then
    use_rustfmt=0
    shift
fi
if [ "$#" -gt 1 ]; then
    echo "usage: scripts/expand.sh [--no-rustfmt] [FILE | -]" >&2
    exit 2
fi
if [ ! -x "$EXPAND" ]; then
    echo "expand.sh: $EXPAND not found; build it with: cmake -S . -B build -G Ninja && ninja -C build quarvel-expand" >&2
    exit 2
fi
if ! command -v "$RUSTFMT" >/dev/null 2>&1; then
    use_rustfmt=0
fi

if [ "$use_rustfmt" = 0 ]; then
    exec "$EXPAND" "$@"
fi

plain="$(mktemp)" || exit 2
formatted="$(mktemp)" || { rm -f "$plain"; exit 2; }
trap 'rm -f "$plain" "$formatted"' EXIT

"$EXPAND" "$@" >"$plain"
status=$?
# The generated code is a sequence of items, which rustfmt reads as a file.
if [ -s "$plain" ] && "$RUSTFMT" --edition 2021 <"$plain" >"$formatted" 2>/dev/null; then
    cat "$formatted"
else
    cat "$plain"
fi
exit "$status"
