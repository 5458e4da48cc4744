#!/usr/bin/env bash
# check_command_line.sh PROGRAM: --help (and -h), --version and an unknown
# option answer without a display (none is given), with the right exit codes,
# and write nothing into the home folder.
set -uo pipefail
program=$1
out=$(mktemp) err=$(mktemp) home=$(mktemp -d)
trap 'rm -f "$out" "$err"; rm -rf "$home"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {  # run ARGS...: no display of any kind, a home of its own
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_CACHE_HOME="$home/cache" \
        "$program" "$@" >"$out" 2>"$err"
}

for args in "--help" "site --help" "--help --bogus" "-h" "site -h"; do
    # shellcheck disable=SC2086
    run $args; code=$?
    [ $code -eq 0 ] || fail "$args: exit code $code"
    head -1 "$out" | grep -qxF '使い方: morvexviewer [オプション] [SITE [ENTRY]]' || fail "$args: no usage line"
    grep -qF 'Escape' "$out" && grep -qF 'Alt+S' "$out" || fail "$args: shortcuts missing"
    grep -qF '本を探すフォルダー' "$out" && grep -qF 'man morvexviewer' "$out" && grep -qF 'MORVEX_COLOR_SCHEME' "$out" ||
        fail "$args: book folders, the manual page or MORVEX_COLOR_SCHEME missing"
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

[ -z "$(ls -A "$home")" ] || fail "the home folder was written to: $(cd "$home" && find . -mindepth 1 | head)"

[ $failures -eq 0 ] && echo "command line: all checks passed"
exit $((failures > 0))
