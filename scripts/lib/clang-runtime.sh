# Sourced by the fuzz and sanitizer scripts: makes sure clang++ can link
# libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer.

# Whether clang++ links the sanitizers and libFuzzer (Debian: libclang-rt-14-dev).
clang_runtime_works() {
    local probe
    probe="$(mktemp -d)" || return 1
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
    local status=$?
    rm -rf "$probe"
    return $status
}

# Installs clang and its runtime with apt-get when they are missing (unless
# QUARVEL_SKIP_INSTALL=1).
ensure_clang_runtime() {
    command -v clang++ >/dev/null 2>&1 && clang_runtime_works && return 0
    if [ "${QUARVEL_SKIP_INSTALL:-0}" = 1 ] || ! command -v apt-get >/dev/null 2>&1; then
        echo "error: clang++ with libFuzzer and the sanitizer runtime is missing (Debian: clang libclang-rt-14-dev)" >&2
        return 1
    fi
    echo "installing with apt-get (clang's sanitizer and libFuzzer runtime; apt's output hidden): clang libclang-rt-14-dev"
    DEBIAN_FRONTEND=noninteractive apt-get update </dev/null >/dev/null &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-14-dev </dev/null >/dev/null &&
        clang_runtime_works
}
