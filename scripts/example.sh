#!/usr/bin/env bash
# Builds and runs the demo program: a few error types declared with
# `#[derive(Error)]`, whose messages and source chains it prints.
# The demo is looked for as an example named `demo` of the quarvel crate
# (quarvel/examples/demo.rs) or of the end-to-end crate (tests/e2e/examples/demo.rs).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
export CARGO_NET_OFFLINE=true

if ! command -v cargo >/dev/null 2>&1 && [ -x "$HOME/.cargo/bin/cargo" ]; then
    export PATH="$HOME/.cargo/bin:$PATH"
fi
if ! command -v cargo >/dev/null 2>&1; then
    echo "error: cargo is not installed (a stable Rust toolchain is required)" >&2
    exit 1
fi

# package_name DIR: the package name in DIR/Cargo.toml (empty when there is none).
package_name() {
    [ -f "$1/Cargo.toml" ] || return 0
    awk '/^\[/ { in_package = ($0 == "[package]") }
         in_package && /^[[:space:]]*name[[:space:]]*=/ {
             sub(/^[^=]*=[[:space:]]*"/, ""); sub(/".*/, ""); print; exit }' "$1/Cargo.toml"
}

# has_example CRATE_DIR: whether the crate has an example named `demo`.
has_example() {
    [ -f "$1/examples/demo.rs" ] || [ -f "$1/examples/demo/main.rs" ]
}

if has_example quarvel; then
    package=quarvel
elif has_example tests/e2e; then
    package="$(package_name tests/e2e)"
else
    cat <<'TEXT'
The demo program is not written yet.

It will be an example named `demo` (quarvel/examples/demo.rs) that declares a few
error types with #[derive(Error)], builds some errors, and prints each one's
message followed by its chain of sources. Once it exists, this script builds and
runs it with:

    cargo run -p quarvel --example demo

Meanwhile `scripts/test.sh` runs every test of the repository.
TEXT
    exit 0
fi

exec cargo run --quiet -p "$package" --example demo "$@"
