#!/usr/bin/env bash
# check_command_line.sh PROGRAM: --help, --version and an unknown option
# answer without a display (none is given) and with the right exit codes.
set -uo pipefail
program=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {  # run ARGS...: no display of any kind
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$out" 2>"$err"
}

for args in "--help" "site --help" "--help --bogus"; do
    # shellcheck disable=SC2086
    run $args; code=$?
    [ $code -eq 0 ] || fail "$args: exit code $code"
    head -1 "$out" | grep -qxF '使い方: morvexviewer [オプション] [SITE [ENTRY]]' || fail "$args: no usage line"
    grep -qF 'Escape' "$out" && grep -qF 'Alt+S' "$out" || fail "$args: shortcuts missing"
    [ ! -s "$err" ] || fail "$args: printed on stderr: $(cat "$err")"
done

run --version; code=$?
[ $code -eq 0 ] || fail "--version: exit code $code"
[ "$(wc -l <"$out")" -eq 1 ] && grep -qE '^MorvexViewer [0-9]+\.[0-9]+\.[0-9]+ \(Qt 6\.[0-9.]+\)$' "$out" ||
    fail "--version printed: $(cat "$out")"
[ ! -s "$err" ] || fail "--version: printed on stderr: $(cat "$err")"

for option in --bogus --help=yes --HELP; do
    run "$option" site; code=$?
    [ $code -eq 2 ] || fail "$option: exit code $code"
    [ ! -s "$out" ] || fail "$option: printed on stdout"
    head -1 "$err" | grep -qxF "morvexviewer: 不明なオプションです: $option" || fail "$option: error line: $(head -1 "$err")"
    grep -qF '使い方: morvexviewer' "$err" || fail "$option: no usage on stderr"
done

[ $failures -eq 0 ] && echo "command line: all checks passed"
exit $((failures > 0))
