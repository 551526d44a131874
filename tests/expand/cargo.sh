#!/usr/bin/env bash
# Checks the cargo-built viewer, `cargo quarvel-expand`:
#   - `cargo install --path cargo-quarvel-expand` builds and installs it
#     without CMake (a `cmake` on PATH that records its calls stays unused);
#   - run as `cargo quarvel-expand` in a crate's folder, and with the folder
#     as argument, it expands every derive of the crate under file:line
#     headers, laid out by rustfmt when it is there;
#   - its file mode prints what quarvel-expand prints, with the same exit
#     statuses.
#
# QUARVEL_EXPAND names the CMake-built tool to compare the file mode with
# (default: build/quarvel-expand; that comparison is skipped without it).
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
CMAKE_TOOL="${QUARVEL_EXPAND:-$ROOT/build/quarvel-expand}"
FIXTURE="$HERE/crate"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=../lib/checks.sh
source "$ROOT/tests/lib/checks.sh"
has_line() { grep -qxF "$2" "$1" || { echo "no line '$2' in $1"; return 1; }; }

# A cmake that fails and leaves a mark, found before the real one.
mkdir -p "$WORK/fake-bin"
printf '#!/bin/sh\ntouch "%s/cmake-was-called"\nexit 1\n' "$WORK" >"$WORK/fake-bin/cmake"
chmod +x "$WORK/fake-bin/cmake"

PATH="$WORK/fake-bin:$PATH" cargo install --quiet --offline --path "$ROOT/cargo-quarvel-expand" \
    --root "$WORK/install" --target-dir "$WORK/target" >"$WORK/install.log" 2>&1
check "cargo install --path cargo-quarvel-expand" status_is $? 0 || tail -n 30 "$WORK/install.log"
check "the install did not call cmake" test ! -e "$WORK/cmake-was-called"
check "the install put cargo-quarvel-expand in bin/" test -x "$WORK/install/bin/cargo-quarvel-expand"
export PATH="$WORK/install/bin:$PATH"

# Crate mode in the crate's folder, as a cargo subcommand.
(cd "$FIXTURE" && cargo quarvel-expand --no-rustfmt) >"$WORK/crate.plain" 2>"$WORK/crate.err"
check "crate mode: exit status" status_is $? 0 || cat "$WORK/crate.err"
for header in "// src/errors.rs:3" "// src/errors.rs:11" "// src/lib.rs:6"; do
    check "crate mode: header $header" has_line "$WORK/crate.plain" "$header"
done
check "crate mode: headers in file order" \
    bash -c '[ "$(grep "^// src/" "$1" | tr "\n" " ")" = "// src/errors.rs:3 // src/errors.rs:11 // src/lib.rs:6 " ]' _ "$WORK/crate.plain"
check "crate mode: code of every item" \
    bash -c 'for t in LoadError Timeout ConfigError; do grep -q "impl ::core::fmt::Display for $t" "$1" || exit 1; done' _ "$WORK/crate.plain"
check "crate mode: the file without derives adds nothing" bash -c '! grep -q plain.rs "$1"' _ "$WORK/crate.plain"

# The folder as argument, from elsewhere: the same code, paths as typed.
(cd "$WORK" && cargo quarvel-expand --no-rustfmt "$FIXTURE") >"$WORK/crate.by-path" 2>&1
check "crate mode by path: exit status" status_is $? 0
check "crate mode by path: same code" \
    same <(grep -v '^// ' "$WORK/crate.plain") <(grep -v '^// ' "$WORK/crate.by-path")
check "crate mode by path: header names the path" has_line "$WORK/crate.by-path" "// $FIXTURE/src/lib.rs:6"

if command -v rustfmt >/dev/null 2>&1; then
    (cd "$FIXTURE" && cargo quarvel-expand) >"$WORK/crate.formatted" 2>/dev/null
    check "crate mode with rustfmt: exit status" status_is $? 0
    # The expander's own layout keeps a long match arm on one line; rustfmt
    # wraps it, and keeps the headers.
    longest() { awk '{ if (length($0) > n) n = length($0) } END { print n }' "$1"; }
    check "crate mode without rustfmt: a line over 100 columns" test "$(longest "$WORK/crate.plain")" -gt 100
    check "crate mode with rustfmt: lines of at most 100 columns" test "$(longest "$WORK/crate.formatted")" -le 100
    check "crate mode with rustfmt: same headers" \
        same <(grep '^// ' "$WORK/crate.plain") <(grep '^// ' "$WORK/crate.formatted")
else
    echo "note: rustfmt is not on PATH; its check is skipped"
fi

# File mode: as quarvel-expand, byte for byte, with its exit statuses.
if [ -x "$CMAKE_TOOL" ]; then
    "$CMAKE_TOOL" "$HERE/sample.rs" >"$WORK/file.cmake"
    cargo-quarvel-expand --no-rustfmt "$HERE/sample.rs" >"$WORK/file.cargo"
    check "file mode: exit status" status_is $? 0
    check "file mode: quarvel-expand's output" same "$WORK/file.cmake" "$WORK/file.cargo"
else
    echo "note: $CMAKE_TOOL is not built; the file-mode comparison is skipped"
fi
cargo-quarvel-expand "$HERE/rejected.rs" >"$WORK/rejected.out" 2>"$WORK/rejected.err"
check "file mode, rejected item: exit status" status_is $? 1
check "file mode, rejected item: diagnostic" \
    grep -q "rejected.rs:6:1: error: not expected here; the #\[from\] attribute belongs on a specific field" "$WORK/rejected.err"
cargo-quarvel-expand - <"$HERE/sample.rs" >"$WORK/stdin.out"
check "file mode, standard input: exit status" status_is $? 0
cargo-quarvel-expand "$WORK/missing.rs" >/dev/null 2>&1
check "missing input: exit status" status_is $? 2

finish viewer
