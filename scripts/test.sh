#!/usr/bin/env bash
# Runs every test of the repository, from a fresh checkout:
#
#   scripts/test.sh [--quick]
#
#   1. installs missing build tools (Debian: one apt-get update, then apt-get install -y;
#      each install is announced on one line before it runs);
#   2. builds the C++ core with g++ (CMake + Ninja, into build/) and runs its unit tests;
#   3. builds it with clang++ (with AddressSanitizer and UndefinedBehaviorSanitizer
#      where the runtime exists) and runs the unit tests again;
#   4. runs `cargo test --workspace` on the stable toolchain, then the compile-fail cases
#      and the `#![no_std]` crate on its own;
#   5. runs the lint checks of generated code (tests/lint/run.sh) when present;
#   6. runs the nightly-only tests when a nightly toolchain exists;
#   7. checks that the derive builds with clang++ and libc++, through a compiler
#      wrapper, with -flto in CXXFLAGS, with the oldest supported compilers and in a
#      cross build, and runs the core's unit tests cross-built with mingw-w64 under Wine.
# Between 3 and 4 come the long steps: a sanitizer build of the tests and fuzz
# targets, three fuzzers for 60 s each, and the corpus test (which installs Debian
# librust-*-dev packages for their sources).
# Every step runs even after an earlier one failed. The summary gives each step's
# result and, where its runner reports them, the number of tests it ran; the script
# exits non-zero if any step failed and ends with the line
# `steps: N passed, N failed` (N counts steps, not tests).
#
# --quick (or QUARVEL_QUICK=1) skips the long steps: the clang++ sanitizer build,
# the sanitizer and fuzz builds, the fuzzers, the corpus test, the portability
# checks and the mingw-w64 unit tests. CI never sets it (.ci/run clears it).
#
# Environment: QUARVEL_JOBS (parallel jobs, default: number of cores),
# QUARVEL_BUILD_DIR (default build/), QUARVEL_CLANG_BUILD_DIR (default build-clang/),
# QUARVEL_MINGW_BUILD_DIR (default build-mingw/),
# QUARVEL_SKIP_INSTALL=1 (never call apt-get), CARGO_TARGET_DIR (cargo's usual).
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT" || exit 1

QUICK="${QUARVEL_QUICK:-0}"
case "${1:-}" in
    --quick) QUICK=1 ;;
    "") ;;
    *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
JOBS="${QUARVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
BUILD_DIR="${QUARVEL_BUILD_DIR:-$ROOT/build}"
CLANG_BUILD_DIR="${QUARVEL_CLANG_BUILD_DIR:-$ROOT/build-clang}"
export CARGO_NET_OFFLINE=true
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=lib/steps.sh
source "$ROOT/scripts/lib/steps.sh"

# ---------------------------------------------------------------------------
# Step bookkeeping
# ---------------------------------------------------------------------------

banner() {
    printf '\n==> %s\n' "$*"
}

# run_step NAME COMMAND...: runs one counted step, records its result and
# returns its status.
run_step() {
    banner "$1"
    record_step "$@"
}

# fail_step NAME REASON: records a step that could not even start.
fail_step() {
    banner "$1"
    echo "error: $2"
    FAILED=$((FAILED + 1))
    SUMMARY+=("FAIL  $1 ($2)")
}

# skip_step NAME REASON: a step that does not apply on this machine; not counted.
skip_step() {
    banner "$1"
    echo "skipped: $2"
    SUMMARY+=("SKIP  $1 ($2)")
}

# long_step NAME COMMAND...: a step that takes minutes; skipped in quick mode.
long_step() {
    if [ "$QUICK" = 1 ]; then
        skip_step "$1" "quick mode"
    else
        run_step "$@"
    fi
}

# ---------------------------------------------------------------------------
# Tools
# ---------------------------------------------------------------------------

# Debian packages the build needs, each with the file or command that shows it is there.
REQUIRED_PACKAGES=(
    "g++:command:g++"
    "clang:command:clang++"
    "cmake:command:cmake"
    "clang-format:command:clang-format"
    "clang-tidy:command:clang-tidy"
    "ninja-build:command:ninja"
    "pkg-config:command:pkg-config"
    "libgtest-dev:file:/usr/include/gtest/gtest.h"
    "libgmock-dev:file:/usr/include/gmock/gmock.h"
    "libbenchmark-dev:file:/usr/include/benchmark/benchmark.h"
)

is_present() {
    local kind="$1" what="$2"
    case "$kind" in
        command) command -v "$what" >/dev/null 2>&1 ;;
        file) [ -e "$what" ] ;;
        *) return 1 ;;
    esac
}

APT_UPDATED=0
apt_install() {
    if [ "${QUARVEL_SKIP_INSTALL:-0}" = 1 ]; then
        echo "QUARVEL_SKIP_INSTALL=1: not installing $*"
        return 1
    fi
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "apt-get is not available; install these yourself: $*"
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        if command -v sudo >/dev/null 2>&1; then sudo=(sudo -n); else
            echo "not root and no sudo; install these yourself: $*"
            return 1
        fi
    fi
    echo "installing with apt-get: $*"
    if [ "$APT_UPDATED" = 0 ]; then
        "${sudo[@]}" apt-get update </dev/null || return 1
        APT_UPDATED=1
    fi
    "${sudo[@]}" apt-get install -y "$@" </dev/null
}

install_missing_packages() {
    local missing=() entry package kind what
    for entry in "${REQUIRED_PACKAGES[@]}"; do
        IFS=: read -r package kind what <<<"$entry"
        is_present "$kind" "$what" || missing+=("$package")
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        echo "all build tools present"
        return 0
    fi
    echo "missing: ${missing[*]}"
    apt_install "${missing[@]}"
}

# The Rust toolchain cannot be installed from here; find it and report if it is absent.
find_cargo() {
    if ! command -v cargo >/dev/null 2>&1 && [ -x "$HOME/.cargo/bin/cargo" ]; then
        export PATH="$HOME/.cargo/bin:$PATH"
    fi
    command -v cargo >/dev/null 2>&1
}

# A private CARGO_HOME only when the usual one cannot be written to.
choose_cargo_home() {
    local home="${CARGO_HOME:-$HOME/.cargo}"
    if ! mkdir -p "$home" 2>/dev/null || [ ! -w "$home" ]; then
        export CARGO_HOME="$ROOT/target/cargo-home"
        mkdir -p "$CARGO_HOME"
        echo "using CARGO_HOME=$CARGO_HOME ($home is not writable)"
    fi
}

# package_name DIR: the package name in DIR/Cargo.toml (empty when there is none).
package_name() {
    [ -f "$1/Cargo.toml" ] || return 0
    awk '/^\[/ { in_package = ($0 == "[package]") }
         in_package && /^[[:space:]]*name[[:space:]]*=/ {
             sub(/^[^=]*=[[:space:]]*"/, ""); sub(/".*/, ""); print; exit }' "$1/Cargo.toml"
}

has_toolchain() {
    command -v rustup >/dev/null 2>&1 && rustup toolchain list 2>/dev/null | grep -q "^$1"
}

# `cargo +stable` under rustup; a plain cargo otherwise, which must then be stable.
STABLE_CARGO=(cargo)
choose_stable_cargo() {
    if has_toolchain stable; then
        STABLE_CARGO=(cargo +stable)
    fi
    local release
    release="$("${STABLE_CARGO[@]}" --version 2>/dev/null)" || return 1
    echo "stable cargo: $release"
    case "$release" in
        *-nightly* | *-beta* | *-dev*) echo "error: no stable toolchain (found $release)"; return 1 ;;
    esac
}

# Whether clang++ can build and link with the sanitizers (needs compiler-rt).
clang_sanitizers_work() {
    local probe
    probe="$(mktemp -d)" || return 1
    echo 'int main() { return 0; }' >"$probe/probe.cpp"
    clang++ -fsanitize=address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 && "$probe/probe"
    local status=$?
    rm -rf "$probe"
    return $status
}

# ---------------------------------------------------------------------------
# Steps
# ---------------------------------------------------------------------------

# cmake_build DIR CXX [CMAKE ARGS...]: the compiler is picked when DIR is first
# configured (through CXX), so a later run reuses the directory as it is.
cmake_build() {
    local dir="$1" cxx="$2"
    shift 2
    # -k 0: build every target that can be built, so one broken file does not
    # hide the results of the unit tests that do build.
    CXX="$cxx" cmake -S "$ROOT" -B "$dir" -G Ninja -DQUARVEL_TESTS=ON "$@" && ninja -C "$dir" -j "$JOBS" -k 0
}

run_ctest() {
    ctest --test-dir "$1" --output-on-failure --timeout 600 -j "$JOBS"
}

core_gcc() {
    run_step "C++ core: build with g++ ($BUILD_DIR)" \
        cmake_build "$BUILD_DIR" g++ -DQUARVEL_SANITIZE=OFF
    unit_tests "g++" "$BUILD_DIR"
}

# unit_tests LABEL DIR: runs ctest in DIR when it was configured, even after a
# partly failed build (tests that did not build are reported as not run).
unit_tests() {
    if [ -f "$2/CTestTestfile.cmake" ]; then
        run_step "C++ core: unit tests ($1)" run_ctest "$2"
    else
        fail_step "C++ core: unit tests ($1)" "CMake did not configure $2"
    fi
}

core_clang() {
    if [ "$QUICK" = 1 ]; then
        skip_step "C++ core: build and unit tests with clang++ and ASan+UBSan ($CLANG_BUILD_DIR)" "quick mode"
        return
    fi
    local sanitize=OFF label="clang++"
    if clang_sanitizers_work || { apt_install libclang-rt-dev && clang_sanitizers_work; }; then
        sanitize=ON
        label="clang++ with ASan+UBSan"
    else
        echo "note: clang++ cannot link the sanitizer runtime here; building without it"
    fi
    run_step "C++ core: build with $label ($CLANG_BUILD_DIR)" \
        cmake_build "$CLANG_BUILD_DIR" clang++ -DQUARVEL_SANITIZE="$sanitize"
    unit_tests "$label" "$CLANG_BUILD_DIR"
}

cargo_tests() {
    run_step "cargo test --workspace (stable)" "${STABLE_CARGO[@]}" test --workspace --exclude ui
}

compile_fail_tests() {
    run_step "compile-fail cases (stable)" "${STABLE_CARGO[@]}" test -p ui
}

# The `#![no_std]` test crate, built and tested on its own: alone it pulls in
# quarvel without its `std` feature, which `--workspace` would turn on.
no_std_tests() {
    run_step "no_std crate: build and test alone (cargo test -p quarvel_no_std)" \
        "${STABLE_CARGO[@]}" test -p quarvel_no_std
}

# The published proc-macro crate must hold every source it needs: cargo
# packages it and builds the package on its own.
package_check() {
    run_step "cargo package -p quarvel_impl (verifies the packaged crate builds)" \
        "${STABLE_CARGO[@]}" package -p quarvel_impl --allow-dirty --offline
}

# ----- Portability checks ---------------------------------------------------
# The derive must build wherever its users build: other compilers and C++
# libraries, compiler wrappers, distribution flags, cross builds, Windows.
# Each check is its own step and installs what it needs (Debian packages).

# Debian packages of the portability checks, each with what shows it is there.
PORTABILITY_PACKAGES=(
    "libc++-dev:file:/usr/include/c++/v1"
    "libc++abi-dev:file:/usr/lib/x86_64-linux-gnu/libc++abi.so"
    "ccache:command:ccache"
    "g++-aarch64-linux-gnu:command:aarch64-linux-gnu-g++"
    "g++-11:command:g++-11"
    "clang-13:command:clang++-13"
    "g++-mingw-w64-x86-64:command:x86_64-w64-mingw32-g++-posix"
    "wine64:file:/usr/lib/wine/wine64"
    "googletest:file:/usr/src/googletest/CMakeLists.txt"
)

# needs_packages NAME...: installs the named portability packages when missing.
needs_packages() {
    local wanted entry package kind what missing=()
    for wanted in "$@"; do
        for entry in "${PORTABILITY_PACKAGES[@]}"; do
            IFS=: read -r package kind what <<<"$entry"
            if [ "$package" = "$wanted" ] && ! is_present "$kind" "$what"; then
                missing+=("$package")
            fi
        done
    done
    [ "${#missing[@]}" -eq 0 ] || apt_install "${missing[@]}"
}

# The portability builds share a target folder of their own, so that they
# leave the main one as it is; each change of compiler rebuilds the core.
PORTABILITY_TARGET="${CARGO_TARGET_DIR:-$ROOT/target}/portability"

# derive_build ENV... -- CARGO ARGS...: cargo with the environment given.
derive_build() {
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    env CARGO_TARGET_DIR="$PORTABILITY_TARGET" "${vars[@]}" "${STABLE_CARGO[@]}" "$@"
}

check_libcxx() {
    needs_packages libc++-dev libc++abi-dev
    derive_build CXX=clang++ CXXFLAGS=-stdlib=libc++ -- test -p quarvel_e2e -p quarvel_impl
}

check_wrapper() {
    needs_packages ccache
    derive_build "CXX=ccache g++" CCACHE_DIR="$PORTABILITY_TARGET/ccache" -- build -p quarvel_e2e
}

# Distribution package builds put -flto in CXXFLAGS; g++'s LTO objects in a
# static archive would leave the proc-macro with undefined symbols.
check_lto() {
    derive_build CXX=g++ CXXFLAGS="-O2 -flto=auto" -- build -p quarvel_e2e
}

check_oldest_compilers() {
    needs_packages g++-11 clang-13
    derive_build CXX=g++-11 -- build -p quarvel_e2e &&
        derive_build CXX=clang++-13 -- build -p quarvel_e2e
}

# Only the host's Rust target is installed, so the cross build must fail,
# but only for the missing target library: the proc-macro (built for the
# host with HOST_CXX) must build, and nothing else may fail.
check_cross() {
    needs_packages g++-aarch64-linux-gnu
    local log="$PORTABILITY_TARGET/cross.log"
    mkdir -p "$PORTABILITY_TARGET"
    # Whatever an earlier check left must not pass for this build's proc-macro.
    rm -f "$PORTABILITY_TARGET"/debug/deps/libquarvel_impl-*.so
    derive_build CXX=aarch64-linux-gnu-g++ HOST_CXX=g++ -- \
        build -p quarvel_e2e --target aarch64-unknown-linux-gnu --keep-going >"$log" 2>&1
    local status=$?
    grep -E '^(error|warning)' "$log" | sort | uniq -c
    if [ "$status" -eq 0 ]; then
        echo "the cross build succeeded: is the aarch64 target installed? (this check expects it is not)"
        return 0
    fi
    if ! grep -q "can't find crate for \`\(core\|std\)\`" "$log"; then
        echo "error: the cross build failed for another reason than the missing aarch64 target:"
        cat "$log"
        return 1
    fi
    if grep -E '^error' "$log" | grep -vE "E0463|can't find crate|could not compile|build failed" | grep -q .; then
        echo "error: the cross build failed with more than the missing aarch64 target:"
        cat "$log"
        return 1
    fi
    if ! ls "$PORTABILITY_TARGET"/debug/deps/libquarvel_impl-*.so >/dev/null 2>&1; then
        echo "error: the host proc-macro quarvel_impl was not built:"
        cat "$log"
        return 1
    fi
    echo "host proc-macro built; the build stopped only at the missing aarch64 std, as expected"
}

portability_checks() {
    long_step "derive with clang++ and libc++ (cargo test, CXX=clang++ CXXFLAGS=-stdlib=libc++)" check_libcxx
    long_step "derive through a compiler wrapper (CXX='ccache g++')" check_wrapper
    long_step "derive with LTO in CXXFLAGS (CXX=g++ CXXFLAGS='-O2 -flto=auto')" check_lto
    long_step "derive with the oldest supported compilers (g++-11, clang++-13)" check_oldest_compilers
    long_step "cross build x86_64 -> aarch64 (CXX=aarch64-linux-gnu-g++ HOST_CXX=g++)" check_cross
}

# The core and its unit tests cross-built with mingw-w64 and run under Wine:
# a 32-bit `long`, text-mode I/O and Windows paths show only there.
MINGW_BUILD_DIR="${QUARVEL_MINGW_BUILD_DIR:-$ROOT/build-mingw}"
mingw_unit_tests() (
    needs_packages g++-mingw-w64-x86-64 wine64 googletest
    export WINEDEBUG=-all WINEPREFIX="$MINGW_BUILD_DIR/wine"
    cmake -S "$ROOT" -B "$MINGW_BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DQUARVEL_GTEST_SOURCE=/usr/src/googletest &&
        ninja -C "$MINGW_BUILD_DIR" -j "$JOBS" &&
        # A first start makes the Wine prefix; tests started in parallel would race for it.
        /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 &&
        QUARVEL_CORPUS_SECONDS=30 run_ctest "$MINGW_BUILD_DIR"
)


# ----- Nightly-only tests ---------------------------------------------------
# Tests that need unstable features (such as the backtrace `provide` API) go here.
# Each runs only when a nightly toolchain is installed and its crate has a
# `nightly` feature.
nightly_tests() {
    if ! has_toolchain nightly; then
        skip_step "nightly-only tests" "no nightly toolchain"
        return
    fi
    local package
    package="$(package_name tests/e2e)"
    local name="cargo test -p ${package:-e2e} --features nightly (nightly)"
    if [ -z "$package" ]; then
        skip_step "$name" "there is no tests/e2e crate"
    elif ! has_nightly_feature tests/e2e; then
        skip_step "$name" "tests/e2e has no \`nightly\` feature"
    else
        run_step "$name" cargo +nightly test -p "$package" --features nightly
    fi
    if [ -f tests/lint/run.sh ] && has_nightly_feature tests/lint; then
        run_step "lint checks of generated code, nightly (tests/lint/run.sh --nightly)" \
            bash tests/lint/run.sh --nightly
    fi
    if [ -f tests/hygiene/run.sh ] && has_nightly_feature tests/hygiene; then
        run_step "hygiene of generated code, nightly (tests/hygiene/run.sh --nightly)" \
            bash tests/hygiene/run.sh --nightly
    fi
    run_step "doctests, nightly (cargo test -p quarvel --doc)" cargo +nightly test -p quarvel --doc
}

# has_nightly_feature DIR: whether DIR/Cargo.toml declares a `nightly` feature.
has_nightly_feature() {
    grep -Eq '^[[:space:]]*nightly[[:space:]]*=' "$1/Cargo.toml" 2>/dev/null
}

# ----- Further checks -------------------------------------------------------
# Checks kept outside the workspace, each with its own runner script.
extra_checks() {
    if [ -f tests/lint/run.sh ]; then
        run_step "lint checks of generated code (tests/lint/run.sh)" bash tests/lint/run.sh
    fi
    if [ -f tests/hygiene/run.sh ]; then
        run_step "hygiene of generated code (tests/hygiene/run.sh)" bash tests/hygiene/run.sh
    fi
    if [ -f tests/expand/run.sh ]; then
        run_step "quarvel-expand wrapper (tests/expand/run.sh)" \
            env QUARVEL_EXPAND="$BUILD_DIR/quarvel-expand" bash tests/expand/run.sh
    fi
    run_step "cargo quarvel-expand: installed without CMake, crate and file modes (tests/expand/cargo.sh)" \
        env QUARVEL_EXPAND="$BUILD_DIR/quarvel-expand" bash tests/expand/cargo.sh
    run_step "packages: licences, READMEs, a copied vendor build (tests/package/run.sh)" \
        bash tests/package/run.sh
    run_step "docs build without warnings (cargo doc -p quarvel)" \
        env RUSTDOCFLAGS="-D warnings" "${STABLE_CARGO[@]}" doc -p quarvel --no-deps
    run_step "demo example tests" "${STABLE_CARGO[@]}" test -p quarvel --example demo
    run_step "formatting and static checks (scripts/style.sh --check)" bash scripts/style.sh --check
}

# ---------------------------------------------------------------------------

main() {
    banner "build tools"
    if ! install_missing_packages; then
        echo "warning: some build tools could not be installed; the steps needing them will fail"
    fi

    core_gcc
    core_clang
    long_step "C++ core: unit tests cross-built with mingw-w64, under Wine ($MINGW_BUILD_DIR)" mingw_unit_tests
    long_step "sanitizer build: unit tests, fuzz targets and replays (ASan+UBSan)" bash scripts/sanitize.sh --quick
    long_step "fuzz targets, 60 s each (ASan+UBSan)" bash scripts/fuzz.sh --quick
    long_step "corpus test over Debian crate sources" bash scripts/corpus.sh --quick

    if find_cargo; then
        choose_cargo_home
        if choose_stable_cargo; then
            cargo_tests
            compile_fail_tests
            no_std_tests
            package_check
            portability_checks
            extra_checks
        else
            fail_step "cargo test --workspace (stable)" "no stable Rust toolchain"
            fail_step "compile-fail cases (stable)" "no stable Rust toolchain"
        fi
        nightly_tests
    else
        fail_step "cargo tests" "cargo is not installed (rustup with a stable toolchain is required)"
    fi

    banner "summary"
    printf '%s\n' "${SUMMARY[@]}"
    [ "$QUICK" = 1 ] && echo "quick mode: the long steps were skipped; run without --quick for all of them"
    echo "tests run inside the steps: $TESTS_PASSED passed, $TESTS_FAILED failed (counted in $TESTS_COUNTED steps)"
    echo "steps: $PASSED passed, $FAILED failed"
    [ "$FAILED" -eq 0 ]
}

main "$@"
