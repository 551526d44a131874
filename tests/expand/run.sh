#!/usr/bin/env bash
# Checks scripts/expand.sh, the rustfmt wrapper around quarvel-expand:
# formatting when rustfmt is there, the tool's own layout when it is absent
# or fails, and the tool's exit status and diagnostics passed through.
#
# QUARVEL_EXPAND names the tool (default: build/quarvel-expand).
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
export QUARVEL_EXPAND="${QUARVEL_EXPAND:-$ROOT/build/quarvel-expand}"
WRAPPER="$ROOT/scripts/expand.sh"
if [ ! -x "$QUARVEL_EXPAND" ]; then
    echo "error: $QUARVEL_EXPAND is not built" >&2
    exit 1
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=../lib/checks.sh
source "$ROOT/tests/lib/checks.sh"

"$QUARVEL_EXPAND" "$HERE/sample.rs" >"$WORK/plain" 2>"$WORK/plain.err"
plain_status=$?

check "the tool itself expands the sample" status_is "$plain_status" 0

# Without a usable rustfmt the output is the tool's, byte for byte.
RUSTFMT="$WORK/no-such-rustfmt" "$WRAPPER" "$HERE/sample.rs" >"$WORK/absent"
check "absent rustfmt: exit status" status_is $? 0
check "absent rustfmt: plain output" same "$WORK/plain" "$WORK/absent"
RUSTFMT=false "$WRAPPER" "$HERE/sample.rs" >"$WORK/failing"
check "failing rustfmt: plain output" same "$WORK/plain" "$WORK/failing"
"$WRAPPER" --no-rustfmt - <"$HERE/sample.rs" >"$WORK/disabled"
check "--no-rustfmt: plain output" same "$WORK/plain" "$WORK/disabled"

if command -v rustfmt >/dev/null 2>&1; then
    "$WRAPPER" "$HERE/sample.rs" >"$WORK/formatted"
    check "rustfmt: exit status" status_is $? 0
    rustfmt --edition 2021 <"$WORK/plain" >"$WORK/expected"
    check "rustfmt: output is rustfmt's layout" same "$WORK/expected" "$WORK/formatted"
    # The sample's match arms are longer than rustfmt's line width, so the
    # layout must actually differ from the tool's own.
    check "rustfmt: layout changed" bash -c '! cmp -s "$1" "$2"' _ "$WORK/plain" "$WORK/formatted"
else
    echo "note: rustfmt is not on PATH; its checks are skipped"
fi

# A rejected item: its diagnostic on stderr, the other item's code on stdout,
# and the tool's exit status 1.
"$WRAPPER" "$HERE/rejected.rs" >"$WORK/rejected.out" 2>"$WORK/rejected.err"
check "rejected item: exit status" status_is $? 1
check "rejected item: diagnostic" grep -q "rejected.rs:6:1: error: not expected here; the #\[from\] attribute belongs on a specific field" "$WORK/rejected.err"
check "rejected item: other code" grep -q "impl ::core::error::Error for Fine" "$WORK/rejected.out"
check "rejected item: no code for it" bash -c '! grep -q Misplaced "$1"' _ "$WORK/rejected.out"

"$WRAPPER" "$WORK/missing.rs" >/dev/null 2>&1
check "unreadable input: exit status" status_is $? 2

finish expand
