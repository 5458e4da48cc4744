#!/usr/bin/env bash
# run_qt_test.sh PROGRAM [ARGS...]: runs a Qt Test program. One that passes
# but skipped a test function (QSKIP: a tool, a book or a bus it needs is not
# there) exits 77, which ctest reports as skipped rather than passed; its
# output says which function and why.
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" | tee "$out"
code=${PIPESTATUS[0]}
if [ "$code" -eq 0 ] && grep -q '^SKIP   : ' "$out"; then
    echo "skipped in part:"
    grep '^SKIP   : ' "$out"
    exit 77
fi
exit "$code"
