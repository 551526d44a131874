#!/usr/bin/env bash
# Builds and tests the hygiene crate: derived types where the prelude's
# names are shadowed by local items, and in a module without the prelude.
# The crate denies warnings, so a lint the derive's output trips there fails too.
#
#   tests/hygiene/run.sh              stable toolchain
#   tests/hygiene/run.sh --nightly    nightly toolchain: also the generated `provide` methods
#
# CARGO_TARGET_DIR is honoured (default: tests/hygiene/target).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$PWD/target}"
if [[ "${1:-}" == "--nightly" ]]; then
  cargo +nightly test --features nightly
else
  cargo test
fi
echo "hygiene: generated code is unaffected by shadowed names"
