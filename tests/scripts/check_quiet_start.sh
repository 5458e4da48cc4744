#!/usr/bin/env bash
# check_quiet_start.sh PROGRAM: the program, started under Xvfb until the
# browser engine's helper process runs, prints nothing on stderr but, as
# root, its one line about the sandbox, also when the session has no
# XDG_RUNTIME_DIR (ssh, containers); with MORVEX_DEBUG=1 the engine's own
# lines come back. Every folder it may write to is a temporary one, the home
# folder included, which must stay empty. PROGRAM is an executable (an
# installed one, through its link), or the folder of a build, which is copied
# first so that the build's folder gets no settings file. (The offscreen
# platform has no OpenGL and warns about it, so it cannot show a normal
# start.) Exits 77 when xvfb-run is missing.
set -uo pipefail
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$1" ]; then
    cp -r "$1"/. "$work/program"
    rm -f "$work/program"/*.ini
    program_file=$work/program/morvexviewer
else
    program_file=$1
fi
real_program=$(readlink -f "$program_file")
mkdir -m 700 "$work/runtime" "$work/home" "$work/tmp"

start() {  # start [ENV...]: runs the program until its engine has started a while
    env -u QT_LOGGING_RULES -u QTWEBENGINE_CHROMIUM_FLAGS -u QT_QPA_PLATFORM -u MORVEX_DEBUG \
        HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" "$@" \
        xvfb-run -a -s "-screen 0 1280x800x24" "$program_file" html >"$work/out" 2>"$work/err" &
    local pid=$! waited=0 program=
    # xvfb-run starts the program; its helper process is the engine's.
    until [ -n "$program" ] && pgrep -P "$program" -f QtWebEngineProcess >/dev/null || [ $waited -ge 300 ]; do
        program=$(pgrep -f "^($program_file|$real_program)( |$)" | head -1)
        sleep 0.1
        waited=$((waited + 1))
    done
    [ $waited -lt 300 ] || echo "the engine's helper process did not start"
    sleep 3  # the page loads and the engine says what it says
    [ -n "$program" ] && kill "$program"
    wait $pid
}

failures=0
expected=0
[ "$(id -u)" -eq 0 ] && expected=1
check_quiet() {  # check_quiet WHAT
    if [ "$(wc -l <"$work/err")" -ne $expected ]; then
        echo "FAIL: $1 printed:"
        cat "$work/err"
        failures=$((failures + 1))
    fi
    [ $expected -eq 0 ] || grep -qxF "MorvexViewer: running as root, the browser engine's sandbox is off." "$work/err" ||
        { echo "FAIL: $1: no line about the sandbox"; failures=$((failures + 1)); }
}
start
check_quiet "a normal start"
start XDG_RUNTIME_DIR=
check_quiet "a start without XDG_RUNTIME_DIR"

start MORVEX_DEBUG=1
grep -q '^qt.webenginecontext:' "$work/err" ||
    { echo "FAIL: MORVEX_DEBUG=1 did not bring the engine's lines back"; cat "$work/err"; failures=$((failures + 1)); }

# Everything went to the folders given: nothing into the home folder.
if [ -n "$(ls -A "$work/home")" ]; then
    echo "FAIL: the home folder was written to:"
    (cd "$work/home" && find . -mindepth 1 | head -20)
    failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "quiet start: all checks passed"
exit $((failures > 0))
