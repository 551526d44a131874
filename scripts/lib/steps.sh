# Sourced by test.sh and style.sh: counts named steps and collects the
# summary lines both print at the end.

PASSED=0
FAILED=0
SUMMARY=()

# record_step NAME COMMAND...: runs the command, counts it as passed or
# failed, adds its summary line and returns its status.
record_step() {
    local name="$1"
    shift
    local started=$SECONDS status=0
    "$@" || status=$?
    if [ "$status" -eq 0 ]; then
        PASSED=$((PASSED + 1))
        SUMMARY+=("PASS  $name ($((SECONDS - started))s)")
    else
        FAILED=$((FAILED + 1))
        SUMMARY+=("FAIL  $name ($((SECONDS - started))s, exit $status)")
    fi
    return "$status"
}
