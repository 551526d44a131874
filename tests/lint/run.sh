#!/usr/bin/env bash
# Builds the lint crate under clippy with every warning denied. The crate
# itself denies `warnings`, `missing_docs`, `unused_qualifications` and a set
# of stricter rustc lints (see src/lib.rs); clippy adds `all` and `pedantic`.
# Any lint that fires (from the derive's output or otherwise) fails the run.
#
#   tests/lint/run.sh              stable toolchain
#   tests/lint/run.sh --nightly    nightly toolchain: also the generated `provide` methods
#
# CARGO_TARGET_DIR is honoured (default: tests/lint/target).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$PWD/target}"
CLIPPY_DENY=(-D warnings -D missing_docs -D unused_qualifications -D clippy::all -D clippy::pedantic)
if [[ "${1:-}" == "--nightly" ]]; then
  cargo +nightly clippy --all-targets --features nightly -- "${CLIPPY_DENY[@]}"
  # Documentation of the derived types must build as cleanly as the code.
  RUSTDOCFLAGS="-D warnings" cargo +nightly doc --no-deps --features nightly
else
  cargo clippy --all-targets -- "${CLIPPY_DENY[@]}"
  RUSTDOCFLAGS="-D warnings" cargo doc --no-deps
fi
echo "lint: generated code is clean"
