#!/usr/bin/env bash
# check_single_window.sh PROGRAM_DIR: one window per session, through the
# real program under Xvfb and a private session bus. With a window open, a
# second start hands its request over and ends with 0 (SITE ENTRY, a
# dash-plugin: lookup, dash:), a malformed lookup ends with 1 and the reason
# on stderr, and the window shows what was asked (its session file, written
# as it ends, names the page). Two starts at the same moment leave one
# window. Without a bus each start has its own window, as before. Exits 77
# when xvfb-run or dbus-daemon is missing.
set -uo pipefail
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is not installed"; exit 77; }
command -v dbus-daemon >/dev/null || { echo "skipped: dbus-daemon is not installed"; exit 77; }
[ "${1:-}" = --inner ] || {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp -r "$1"/. "$work/program"
    rm -f "$work/program"/*.ini
    mkdir -m 700 "$work/runtime" "$work/home"
    # No books of the machine, but its MIME database, without which a local
    # page is no web page to the engine.
    mkdir -p "$work/share"
    ln -s /usr/share/mime "$work/share/mime"
    env -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM -u MORVEX_DEBUG \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" \
        XDG_DATA_DIRS="$work/share" QTWEBENGINE_DISABLE_SANDBOX=1 \
        xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inner "$work"
    exit $?
}
work=$2
program=$work/program/morvexviewer
session=$work/state/morvexviewer/session.ini
name=io.github.morvexviewer.MorvexViewer
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bus=$(dbus-daemon --session --print-address=1 --print-pid=1 --fork --nopidfile 2>&1) || { echo "skipped: no bus: $bus"; exit 77; }
bus_address=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
trap 'kill $bus_pid 2>/dev/null' EXIT
export DBUS_SESSION_BUS_ADDRESS=$bus_address

owner_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk '/uint32/ {print $2}'
}
wait_for_owner() {
    for _ in $(seq 200); do [ -n "$(owner_pid)" ] && return 0; sleep 0.1; done
    return 1
}
windows() { pgrep -c -f "^$program( |\$)" || true; }
# Ends the window, which writes its session; prints nothing.
end_window() {
    kill "$1" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1"
}
site_of_session() { sed -n 's/^Site=//p' "$session"; }
page_of_session() { sed -n 's/^Page=//p' "$session"; }
# shows SITE PAGE_PATTERN: the session names the site and the page.
shows() {
    [ "$(site_of_session)" = "$1" ] || { echo "the site is $(site_of_session)"; return 1; }
    page_of_session | grep -q "$2" || { echo "the page is $(page_of_session)"; return 1; }
}

# ---- A second start hands over its request ----
"$program" mdn-ja 2>"$work/first.err" &
first=$!
wait_for_owner || fail "the first window did not take the name"
[ "$(owner_pid)" = "$first" ] || fail "the name is not the first window's"
sleep 2

start=$(date +%s%N)
"$program" html table 2>"$work/second.err"
code=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ $code -eq 0 ] || fail "SITE ENTRY handed over: exit $code: $(cat "$work/second.err")"
[ "$(windows)" -eq 1 ] || fail "SITE ENTRY: $(windows) windows"
echo "handed over in $took ms"
sleep 3
end_window $first
wait $first
why=$(shows html.lst '/html/table\.html$') || fail "SITE ENTRY: $why"

"$program" 2>>"$work/first.err" &
first=$!
wait_for_owner || fail "the window did not come back"
"$program" 'dash-plugin://keys=html&query=caption' 2>"$work/second.err" ||
    fail "dash-plugin: handed over: exit $?: $(cat "$work/second.err")"
"$program" 'dash-plugin://keys=html' 2>"$work/bad.err"
code=$?
[ $code -eq 1 ] || fail "a lookup without a query: exit $code, not 1"
grep -q 'query' "$work/bad.err" || fail "a lookup without a query: no reason on stderr: $(cat "$work/bad.err")"
[ "$(windows)" -eq 1 ] || fail "dash-plugin: $(windows) windows"
for _ in $(seq 100); do sleep 0.1; done
end_window $first
wait $first
why=$(shows html.lst '/html/caption\.html$') || fail "dash-plugin: $why"

# ---- Two starts at the same moment: one window ----
"$program" html 2>"$work/a.err" &
a=$!
"$program" html 2>"$work/b.err" &
b=$!
wait_for_owner || fail "neither start took the name"
owner=$(owner_pid)
other=$a
[ "$owner" = "$a" ] && other=$b
for _ in $(seq 100); do kill -0 $other 2>/dev/null || break; sleep 0.1; done
if kill -0 $other 2>/dev/null; then
    fail "two starts: both are still running"
    end_window $other
fi
wait $other
code=$?
[ $code -eq 0 ] || fail "two starts: the second ended with $code: $(cat "$work/a.err" "$work/b.err")"
[ "$(windows)" -eq 1 ] || fail "two starts: $(windows) windows"
end_window "$owner"
wait "$owner"

# ---- No bus: every start has its window, as before ----
kill $bus_pid
unset DBUS_SESSION_BUS_ADDRESS
"$program" html 2>/dev/null &
a=$!
"$program" html 2>/dev/null &
b=$!
sleep 4
[ "$(windows)" -eq 2 ] || fail "without a bus: $(windows) windows, not 2"
end_window $a
end_window $b
wait

[ $failures -eq 0 ] && echo "single window: all checks passed"
exit $((failures > 0))
