# Sourced by the shell-level test scripts under tests/: counts named checks
# and prints the closing line `NAME: N passed, N failed`.

passed=0
failed=0

# check NAME COMMAND...: runs the command as one check; returns its status.
check() {
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name"
        return 1
    fi
}

status_is() { [ "$1" = "$2" ] || { echo "exit status $1, expected $2"; return 1; }; }
same() { cmp -s "$1" "$2" || { diff "$1" "$2" | head -20; return 1; }; }

# finish NAME: the closing line; fails when any check failed.
finish() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
