#!/usr/bin/env bash
# Checks the two shipped packages as a user or a distribution takes them:
#   - `cargo package --list` of each names its README and both licence files,
#     and each licence file is the one at the repository root;
#   - the package keys each manifest spells out (so that a copy builds
#     outside the workspace) agree with the workspace's;
#   - a copy of the two crate folders, outside this workspace, builds as a
#     path dependency of a fresh crate (vendoring by copying).
#
# The copy builds in a temporary folder with its own target directory.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=../lib/checks.sh
source "$ROOT/tests/lib/checks.sh"

lists() { grep -qx "$2" "$1" || { echo "$1 does not list $2"; return 1; }; }

# toml_value FILE TABLE KEY: the quoted value of KEY in [TABLE] of FILE.
toml_value() {
    awk -v table="[$2]" -v key="$3" '/^\[/ { in_table = ($0 == table) }
        in_table && $1 == key && $2 == "=" { sub(/^[^"]*"/, ""); sub(/".*/, ""); print; exit }' "$1"
}
agrees() {
    local ours theirs
    ours="$(toml_value "$ROOT/$1/Cargo.toml" package "$2")"
    theirs="$(toml_value "$ROOT/Cargo.toml" workspace.package "$2")"
    [ -n "$ours" ] && [ "$ours" = "$theirs" ] || { echo "$1: $2 is '$ours', the workspace's '$theirs'"; return 1; }
}

for package in quarvel quarvel_impl; do
    (cd "$ROOT" && cargo package --list --allow-dirty --offline -p "$package") \
        >"$WORK/$package.list" 2>"$WORK/$package.err"
    check "$package: cargo package --list" test $? -eq 0 || cat "$WORK/$package.err"
    for file in README.md LICENSE-MIT LICENSE-APACHE; do
        check "$package: packages $file" lists "$WORK/$package.list" "$file"
    done
    for file in LICENSE-MIT LICENSE-APACHE; do
        check "$package: $file is the root's" cmp -s "$ROOT/$file" "$ROOT/$package/$file"
    done
    for key in version edition license rust-version; do
        check "$package: $key as in the workspace" agrees "$package" "$key"
    done
done

# Vendoring by copying: the two folders next to each other in another
# project, with no workspace above them.
mkdir -p "$WORK/project/vendor" "$WORK/project/app/src"
cp -R "$ROOT/quarvel" "$ROOT/quarvel_impl" "$WORK/project/vendor/"
cat >"$WORK/project/app/Cargo.toml" <<'TOML'
[package]
name = "vendored_app"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
quarvel = { path = "../vendor/quarvel" }
TOML
cat >"$WORK/project/app/src/main.rs" <<'RUST'
#[derive(quarvel::Error, Debug)]
#[error("record {index} is malformed")]
struct Malformed {
    index: usize,
}

fn main() {
    println!("{}", Malformed { index: 7 });
}
RUST
(cd "$WORK/project/app" && CARGO_TARGET_DIR="$WORK/target" cargo run --quiet --offline) \
    >"$WORK/app.out" 2>"$WORK/app.err"
check "copied crate folders build and run" test $? -eq 0 || tail -n 20 "$WORK/app.err"
check "copied crate folders: derived message" grep -qx "record 7 is malformed" "$WORK/app.out"

finish package
