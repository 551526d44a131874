#!/usr/bin/env bash
# Builds the lint crate under clippy with every warning denied. Any lint that
# fires (from the derive's output or otherwise) fails the run.
#
#   tests/lint/run.sh              stable toolchain
#   tests/lint/run.sh --nightly    also the types with backtrace fields
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$PWD/target}"
if [[ "${1:-}" == "--nightly" ]]; then
  cargo +nightly clippy --all-targets --features nightly -- -D warnings -D clippy::all -D clippy::pedantic
else
  cargo clippy --all-targets -- -D warnings -D clippy::all -D clippy::pedantic
fi
echo "lint: generated code is clean"
