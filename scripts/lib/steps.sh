# Sourced by test.sh and style.sh: counts named steps and collects the
# summary lines both print at the end.

PASSED=0
FAILED=0
SUMMARY=()
# Tests counted by the runners inside the steps (cargo test, ctest, the
# repository's own check scripts), summed over all steps.
TESTS_PASSED=0
TESTS_FAILED=0
TESTS_COUNTED=0

# record_step NAME COMMAND...: runs the command, counts it as passed or
# failed, adds its summary line and returns its status. The summary line also
# gives the number of tests the step ran when its runner printed one.
record_step() {
    local name="$1"
    shift
    local started=$SECONDS status=0 log counts
    log="$(mktemp)"
    # The command runs in this shell (not in a pipeline's subshell), so a
    # step may still set variables; its output is copied into the log.
    "$@" > >(tee "$log") 2>&1 || status=$?
    wait $! 2>/dev/null
    counts="$(tests_reported "$log")"
    rm -f "$log"
    local detail="$((SECONDS - started))s"
    if [ -n "$counts" ]; then
        local passed failed
        read -r passed failed <<<"$counts"
        TESTS_PASSED=$((TESTS_PASSED + passed))
        TESTS_FAILED=$((TESTS_FAILED + failed))
        TESTS_COUNTED=$((TESTS_COUNTED + 1))
        detail+="; tests $passed passed, $failed failed"
    fi
    if [ "$status" -eq 0 ]; then
        PASSED=$((PASSED + 1))
        SUMMARY+=("PASS  $name ($detail)")
    else
        FAILED=$((FAILED + 1))
        SUMMARY+=("FAIL  $name ($detail, exit $status)")
    fi
    return "$status"
}

# tests_reported LOG: "PASSED FAILED" summed over the test-count lines in LOG,
# or nothing when there is none. Read are cargo test's `test result:` lines,
# ctest's `N% tests passed, N tests failed out of N`, and the plain
# `name: N passed, N failed` closing lines of the repository's check scripts.
# GoogleTest's own summary counts only where no ctest line wraps it.
tests_reported() {
    awk '
        /^test result: (ok|FAILED)\. [0-9]+ passed; [0-9]+ failed/ {
            cargo_p += $4; cargo_f += $6; found = 1; next }
        /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$/ {
            ctest_p += $NF - $4; ctest_f += $4; ctest = 1; found = 1; next }
        /^([A-Za-z_-]+: )?[0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?$/ {
            line = $0; sub(/^[A-Za-z_-]+: /, "", line); split(line, w, /[ ,]+/)
            plain_p += w[1]; plain_f += w[3]; found = 1; next }
        /^\[  PASSED  \] [0-9]+ tests?\./ { gtest_p += $4; gtest = 1; next }
        /^\[  FAILED  \] [0-9]+ tests?, listed below/ { gtest_f += $4; gtest = 1; next }
        END {
            if (gtest && !ctest) { found = 1; plain_p += gtest_p; plain_f += gtest_f }
            if (found) print cargo_p + ctest_p + plain_p, cargo_f + ctest_f + plain_f
        }' "$1"
}
