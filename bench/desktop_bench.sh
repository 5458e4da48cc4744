#!/usr/bin/env bash
# One window per session and tabs, measured on the real program under Xvfb
# with a private session bus (a traced build of its own, as launch_bench.sh):
#
#   hand-off  a lookup handed to the running window by a second start
#             (`morvexviewer html ENTRY`), from that start to the page loaded
#             in the window, against the same kind of page chosen in the
#             window through the same request without the second start (one
#             `gdbus call`); the sides alternate, each on a page not shown
#             before. Target: at most 250 ms, and 1.3x.
#   engine    whether the second start maps the browser engine (LD_DEBUG).
#   tabs      proportional set size of all the program's processes with 1, 5
#             and 20 extra tabs of a bundled page, per tab, against one tab.
#             Target: at most 15 MB a tab.
#
# Usage: bench/desktop_bench.sh [RUNS]     (default 9)
# Environment: MORVEX_BENCH_DIR, where to build and run (default build-bench).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${MORVEX_BENCH_DIR:-$ROOT/build-bench}
RUNS=${1:-9}
NAME=io.github.morvexviewer.MorvexViewer

if [[ -z "${MORVEX_BENCH_UNDER_X:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" env MORVEX_BENCH_UNDER_X=1 "$0" "$@"
fi
[[ $(id -u) == 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

echo "== building the traced viewer in $OUT/viewer" >&2
cmake -S "$ROOT" -B "$OUT/viewer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMORVEX_BUILD_BENCH=OFF -DMORVEX_LAUNCH_TRACE=ON >/dev/null
cmake --build "$OUT/viewer" --target morvexviewer -j2 >/dev/null
viewer=$OUT/viewer/bin/morvexviewer

work=$(mktemp -d)
bus=$(dbus-daemon --session --print-address=1 --print-pid=1 --fork --nopidfile)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
trap 'kill $bus_pid 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache \
    XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/share
# No books of the machine, but its MIME database (local pages need it).
mkdir -p "$HOME" "$work/share"
ln -s /usr/share/mime "$work/share/mime"

now_us() { date +%s%6N; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
spread() { sort -g | awk '{v[NR] = $1} END {printf "%.1f–%.1f", v[1], v[NR]}'; }
descendants() { local c; for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do echo "$c"; descendants "$c"; done; }
pss_kb() {
    local total=0 pid kb
    for pid in $1 $(descendants "$1"); do
        kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
        total=$((total + ${kb:-0}))
    done
    echo "$total"
}
# wait_trace LOG MILESTONE [PATTERN] [AFTER_US]: the stamp of the first line of
# that milestone whose detail matches, after a time.
wait_trace() {
    local stamp=
    for _ in $(seq 1 4000); do
        stamp=$(awk -v m="$2" -v p="${3:-}" -v t="${4:-0}" \
            '$1 == "morvex-trace" && $2 == m && $3 > t && $4 ~ p {print $3; exit}' "$1")
        [[ -n "$stamp" ]] && { echo "$stamp"; return; }
        sleep 0.005
    done
    echo "no $2 $3" >&2
    return 1
}

# ---- hand-off ----
log=$work/window.log
"$viewer" html 2>"$log" &
window=$!
wait_trace "$log" ready >/dev/null
wait_trace "$log" page >/dev/null  # the start page
sleep 2
entries=($(sed -n 's/^ \([a-z0-9]*\)=\1\.html$/\1/p' "$OUT/viewer/bin/html.lst" | head -$((2 * RUNS + 4))))
n=0
next_entry() { ENTRY=${entries[$n]}; n=$((n + 1)); }
handed() {  # through a second start
    next_entry
    local start
    start=$(now_us)
    "$viewer" html "$ENTRY" 2>/dev/null
    echo $(( ($(wait_trace "$log" page "/$ENTRY\\.html\$" "$start") - start) / 1000 ))
}
in_window() {  # the same request, without the second start
    next_entry
    local start
    start=$(now_us)
    gdbus call --session --dest $NAME --object-path /io/github/morvexviewer/MorvexViewer \
        --method org.freedesktop.Application.ActivateAction show-entry "[<[b'html', b'$ENTRY']>]" '@a{sv} {}' >/dev/null
    echo $(( ($(wait_trace "$log" page "/$ENTRY\\.html\$" "$start") - start) / 1000 ))
}
handed >/dev/null; in_window >/dev/null  # warm-up
for round in $(seq 1 "$RUNS"); do
    if (( round % 2 )); then
        handed >>"$work/handed"; in_window >>"$work/window"
    else
        in_window >>"$work/window"; handed >>"$work/handed"
    fi
done
LD_DEBUG=files "$viewer" html "${entries[$n]}" 2>"$work/ld" || true
engine_maps=$(grep -c -e 'libQt6WebEngine' -e 'libmorvex_engine' "$work/ld" || true)
kill $window; wait $window || true

# ---- tabs ----
tabs_pss() {  # tabs_pss N: PSS in kB with N extra tabs loaded
    local tlog=$work/tabs.log pid
    MORVEX_TRACE_TABS=$1 "$viewer" html title 2>"$tlog" &
    pid=$!
    if (( $1 > 0 )); then wait_trace "$tlog" tabs-loaded >/dev/null; else wait_trace "$tlog" loaded >/dev/null; fi
    sleep 3
    pss_kb $pid
    kill $pid; wait $pid || true
}
base=$(tabs_pss 0)
echo
echo "Hand-off, medians of $RUNS (ms, spread)"
printf "  second start to page loaded  %6s  (%s)\n" "$(median <"$work/handed")" "$(spread <"$work/handed")"
printf "  chosen in the window          %6s  (%s)\n" "$(median <"$work/window")" "$(spread <"$work/window")"
awk -v h="$(median <"$work/handed")" -v w="$(median <"$work/window")" \
    'BEGIN {printf "  ratio %.2fx (target 1.3x); %s ms (target 250 ms)\n", h / w, h}'
echo "  engine libraries mapped by the second start: $engine_maps (target 0)"
echo
echo "Tabs (PSS of all processes, one tab: $((base / 1024)) MB)"
for n in 1 5 20; do
    kb=$(tabs_pss $n)
    awk -v n=$n -v kb="$kb" -v b="$base" \
        'BEGIN {printf "  %2d more tabs: %6.1f MB, %5.1f MB a tab (target 15 MB)\n", n, kb / 1024, (kb - b) / 1024 / n}'
done
