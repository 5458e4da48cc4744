#!/usr/bin/env bash
# check_search_command.sh PROGRAM: `--search` answers in a terminal without a
# display, the window or the engine: one hit a line (NAME, SITE, ADDRESS by
# tabs), --limit, --text with the pages under "本文", exit codes 0 (hits),
# 1 (none) and 2 (a bad option), nothing on stderr when it is no terminal,
# and its indexes under $XDG_CACHE_HOME only.
set -uo pipefail
program=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
out=$root/out err=$root/err
home=$root/home data=$root/data cache=$root/cache
mkdir -p "$home" "$data/morvexviewer" "$root/config" "$root/state" "$root/nodata"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A Devhelp book whose pages lie in a folder of their own.
pages=$data/morvexviewer/zoo
mkdir -p "$pages"
cat >"$data/morvexviewer/zoo.devhelp2" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<book xmlns="http://www.devhelp.net/book" title="Zoo animals" name="zoo" base="zoo" link="index.html" version="2">
<chapters><sub name="Animals" link="index.html"><sub name="Striped ones" link="zebra.html"/></sub></chapters>
<functions>
<keyword type="function" name="zebrafish" link="zebra.html#fish"/>
<keyword type="function" name="zebra" link="zebra.html"/>
<keyword type="function" name="horse" link="horse.html"/>
</functions>
</book>
EOF
printf '<title>Zoo</title><p>welcome</p>' >"$pages/index.html"
printf '<title>Zebra</title><p>a striped horse of Africa</p>' >"$pages/zebra.html"
printf '<title>Horse</title><h1>Horses</h1><p>horses are not striped</p>' >"$pages/horse.html"
# A page of the book's folder that its index does not name: found by its text.
printf '<title>Okapi</title><p>a striped relative of the giraffe</p>' >"$pages/okapi.html"

run() {  # run ARGS...: no display of any kind, folders of its own, no system books or manual pages
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$root/config" \
        XDG_DATA_HOME="$data" XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$cache" \
        XDG_DATA_DIRS="$root/nodata" MANPATH="$root/nodata" "$program" "$@" >"$out" 2>"$err"
}
tab=$'\t'
page="file://$pages"

run --search zebra; code=$?
[ $code -eq 0 ] || fail "zebra: exit code $code"
[ "$(head -1 "$out")" = "zebra${tab}Zoo animals${tab}$page/zebra.html" ] || fail "zebra: first line: $(head -1 "$out")"
grep -qxF "zebrafish${tab}Zoo animals${tab}$page/zebra.html#fish" "$out" || fail "zebra: no zebrafish line: $(head -3 "$out")"
[ ! -s "$err" ] || fail "zebra: printed on stderr: $(cat "$err")"
[ -n "$(ls "$cache/morvexviewer/keywords/")" ] || fail "no keyword cache under XDG_CACHE_HOME"

run --search zebra --limit 1; code=$?
[ $code -eq 0 ] && [ "$(wc -l <"$out")" -eq 1 ] || fail "--limit 1: exit code $code, $(wc -l <"$out") lines"

run --search zoo:hor; code=$?
[ $code -eq 0 ] && [ "$(head -1 "$out")" = "horse${tab}Zoo animals${tab}$page/horse.html" ] ||
    fail "zoo:hor: exit code $code, $(head -1 "$out")"

run --search nosuchanimal; code=$?
[ $code -eq 1 ] || fail "nosuchanimal: exit code $code"
[ ! -s "$out" ] || fail "nosuchanimal: printed $(head -3 "$out")"

run --text --search striped; code=$?
[ $code -eq 0 ] || fail "--text striped: exit code $code"
grep -qxF '本文' "$out" || fail "--text: no 本文 line: $(cat "$out")"
grep -qF "Okapi${tab}Zoo animals${tab}$page/okapi.html" "$out" || fail "--text: the unnamed page is missing: $(cat "$out")"
[ -f "$cache/morvexviewer/fulltext.sqlite" ] || fail "no full-text index under XDG_CACHE_HOME"
[ ! -s "$err" ] || fail "--text: printed on stderr: $(cat "$err")"

run --search '"striped horse"' --text; code=$?
[ $code -eq 0 ] && [ "$(sed -n '/^本文$/,$p' "$out" | tail -n +2 | cut -f1)" = "Zebra" ] ||
    fail "a phrase: exit code $code, $(cat "$out")"

# Neither the engine nor a platform plugin of the display is loaded.
LD_DEBUG=files run --search zebra
grep -qE 'libQt6WebEngine|platforms/libq' "$err" && fail "--search loaded: $(grep -oE '[^ ]*(libQt6WebEngine|platforms/libq)[^ ]*' "$err" | sort -u | head -3)"

for args in "--search" "--search zebra --limit 0" "--search zebra --limit x" "--search zebra --bogus" "--limit 3"; do
    # shellcheck disable=SC2086
    run $args; code=$?
    [ $code -eq 2 ] || fail "$args: exit code $code"
    [ ! -s "$out" ] || fail "$args: printed on stdout"
    grep -qF '使い方: morvexviewer' "$err" || fail "$args: no usage on stderr"
done

[ -z "$(ls -A "$home")" ] || fail "the home folder was written to: $(cd "$home" && find . -mindepth 1 | head)"

[ $failures -eq 0 ] && echo "search command: all checks passed"
exit $((failures > 0))
