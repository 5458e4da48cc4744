#!/usr/bin/env bash
# Launch and memory benchmark of the viewer, side by side with two baselines
# that this script builds (bench/baselines): an empty Qt Widgets window and a
# window holding one QWebEngineView. Every program runs under one X server,
# RUNS times in turns, and the medians and their ratios are printed:
#
#   ready     start until the window is on screen and painted (the viewer with
#             its site chooser and the outline of the bundled site filled)
#   loaded    start until the page named by argument 2 has finished loading
#   select    choosing a 1,000,000-line site until its outline is painted,
#             against the core library's time to load the same file
#   memory    proportional set size of all the program's processes, 2 s after
#             its window appeared
#
# The programs report their own milestones (microseconds since the epoch on
# stderr); the viewer does so only in a build with MORVEX_LAUNCH_TRACE, which
# the script makes in its own folder.
#
# Usage: bench/launch_bench.sh [RUNS]     (default 9)
# Environment: MORVEX_BENCH_DIR, where to build and run (default build-bench);
# MORVEX_BENCH_VIEWER, a build folder configured with MORVEX_LAUNCH_TRACE=ON
# whose viewer is measured instead of one built by the script.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${MORVEX_BENCH_DIR:-$ROOT/build-bench}
RUNS=${1:-9}
VIEWER=${MORVEX_BENCH_VIEWER:-$OUT/viewer}
SITE_LINES=1000000

# One X server for every program of the run.
if [[ -z "${MORVEX_BENCH_UNDER_X:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" env MORVEX_BENCH_UNDER_X=1 "$0" "$@"
fi

# The viewer turns the engine's sandbox off by itself as root; the baseline
# needs to be told.
if [[ $(id -u) == 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

build() {
    echo "== building the baselines and the traced viewer in $OUT" >&2
    cmake -S "$ROOT/bench/baselines" -B "$OUT/baselines" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$OUT/baselines" -j2 >/dev/null
    if [[ -n "${MORVEX_BENCH_VIEWER:-}" ]]; then
        cmake --build "$VIEWER" --target morvexviewer -j2 >/dev/null
        return
    fi
    cmake -S "$ROOT" -B "$VIEWER" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DMORVEX_BUILD_BENCH=OFF -DMORVEX_LAUNCH_TRACE=ON >/dev/null
    cmake --build "$VIEWER" --target morvexviewer -j2 >/dev/null
}

# A program folder with the large site beside a copy of the viewer.
prepare_large_site() {
    LARGE="$OUT/large-site"
    mkdir -p "$LARGE"
    mkdir -p "$LARGE/engine"
    cp "$VIEWER/bin/morvexviewer" "$LARGE/"
    cp "$VIEWER/bin/engine/libmorvex_engine.so" "$LARGE/engine/"
    cp "$VIEWER/bin/html.lst" "$LARGE/"
    if [[ ! -s "$LARGE/large.lst" ]]; then
        "$OUT/baselines/generate_site" "$LARGE/large.lst" "$SITE_LINES"
    fi
}

now_us() { date +%s%6N; }

# The proportional set size in kB of a process and all its descendants.
pss_kb() {
    local total=0 pid
    for pid in $1 $(descendants "$1"); do
        local kb
        kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
        total=$((total + ${kb:-0}))
    done
    echo "$total"
}

descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}

# run_until MILESTONE [memory] -- COMMAND...: starts the command, waits for the
# milestone (and, with "memory", 2 s more), ends it with SIGTERM and prints
# the milliseconds to the milestone, the memory in kB (or 0) and the
# processor time in ms its main thread had used when the milestone was seen
# (which other work on the machine stretches far less than the clock time).
run_until() {
    local milestone=$1 memory=$2
    shift 3
    local log start pid stamp="" kb=0 cpu=nan
    log=$(mktemp)
    start=$(now_us)
    "$@" 2>"$log" >/dev/null &
    pid=$!
    for _ in $(seq 1 6000); do
        stamp=$(awk -v m="$milestone" '$1 == "morvex-trace" && $2 == m {print $3; exit}' "$log")
        if [[ -n "$stamp" ]]; then
            cpu=$(awk '{printf "%.2f", $1 / 1e6}' "/proc/$pid/schedstat" 2>/dev/null || echo nan)
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    if [[ "$memory" == memory && -n "$stamp" ]]; then
        sleep 2
        kb=$(pss_kb "$pid")
    fi
    if [[ "$milestone" == select-painted && -n "$stamp" ]]; then
        start=$(awk '$2 == "select-start" {print $3; exit}' "$log")
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$log"
    if [[ -z "$stamp" ]]; then
        echo "no '$milestone' from: $*" >&2
        echo "nan 0 nan"
        return
    fi
    awk -v s="$start" -v e="$stamp" -v k="$kb" -v c="$cpu" 'BEGIN {printf "%.1f %d %s\n", (e - s) / 1000, k, c}'
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# "p25-p75" of the numbers on stdin, interpolated as the benchmarks do.
quartiles() {
    sort -g | awk '{v[NR] = $1} END {
        for (i = 1; i <= 2; i++) {
            at = (i == 1 ? 0.25 : 0.75) * (NR - 1) + 1; lo = int(at); hi = lo < NR ? lo + 1 : lo
            q[i] = v[lo] + (v[hi] - v[lo]) * (at - lo)
        }
        printf "%.2f-%.2f\n", q[1], q[2]
    }'
}

main() {
    build
    prepare_large_site
    # The programs keep their settings and caches in folders of the bench's
    # own, never in the user's: the untimed round below makes them warm.
    local own="$OUT/home"
    mkdir -p "$own"
    export HOME="$own" XDG_CONFIG_HOME="$own/config" XDG_DATA_HOME="$own/data" \
        XDG_STATE_HOME="$own/state" XDG_CACHE_HOME="$own/cache"
    local viewer="$VIEWER/bin/morvexviewer"
    local page="$VIEWER/bin/html/title.html"
    local empty="$OUT/baselines/empty_widgets" webview="$OUT/baselines/webengine_view"
    local results
    results=$(mktemp -d)

    # One untimed round first, so that every program starts from warm caches.
    run_until ready no -- "$empty" >/dev/null
    run_until ready no -- "$webview" >/dev/null
    run_until ready no -- "$viewer" html >/dev/null

    for round in $(seq 1 "$RUNS"); do
        echo "== round $round of $RUNS" >&2
        run_until ready no -- "$empty" >"$results/line"
        cut -d' ' -f1 "$results/line" >>"$results/empty.ready"
        cut -d' ' -f3 "$results/line" >>"$results/empty.cpu"
        run_until ready memory -- "$webview" >"$results/line"
        cut -d' ' -f1 "$results/line" >>"$results/webview.ready"
        cut -d' ' -f2 "$results/line" >>"$results/webview.memory"
        run_until ready memory -- "$viewer" html >"$results/line"
        cut -d' ' -f1 "$results/line" >>"$results/viewer.ready"
        cut -d' ' -f2 "$results/line" >>"$results/viewer.memory"
        cut -d' ' -f3 "$results/line" >>"$results/viewer.cpu"
        run_until loaded no -- "$webview" "$page" | cut -d' ' -f1 >>"$results/webview.loaded"
        run_until loaded no -- "$viewer" html title | cut -d' ' -f1 >>"$results/viewer.loaded"
        "$OUT/baselines/core_load" "$LARGE/large.lst" | awk '{printf "%.1f\n", $1 / 1000}' >>"$results/core.select"
        run_until select-painted no -- env MORVEX_TRACE_SELECT="Generated reference" \
            "$LARGE/morvexviewer" html | cut -d' ' -f1 >>"$results/viewer.select"
    done

    # The first paint of each round against the empty window of the same round.
    paste "$results/viewer.ready" "$results/empty.ready" | awk '{printf "%.4f\n", $1 / $2}' >"$results/ratio.ready"
    local ratio_ready ratio_spread empty_spread viewer_spread
    # The same for the window thread's processor time.
    paste "$results/viewer.cpu" "$results/empty.cpu" | awk '$2 > 0 {printf "%.4f\n", $1 / $2}' >"$results/ratio.cpu"
    local ratio_cpu ratio_cpu_spread empty_cpu viewer_cpu empty_cpu_spread viewer_cpu_spread
    ratio_cpu=$(median <"$results/ratio.cpu")
    ratio_cpu_spread=$(quartiles <"$results/ratio.cpu")
    empty_cpu=$(median <"$results/empty.cpu")
    viewer_cpu=$(median <"$results/viewer.cpu")
    empty_cpu_spread=$(quartiles <"$results/empty.cpu")
    viewer_cpu_spread=$(quartiles <"$results/viewer.cpu")
    ratio_ready=$(median <"$results/ratio.ready")
    ratio_spread=$(quartiles <"$results/ratio.ready")
    empty_spread=$(quartiles <"$results/empty.ready")
    viewer_spread=$(quartiles <"$results/viewer.ready")

    local m
    for m in empty.ready webview.ready viewer.ready webview.loaded viewer.loaded core.select \
             viewer.select webview.memory viewer.memory; do
        eval "${m/./_}=$(median <"$results/$m")"
    done
    rm -rf "$results"

    echo
    echo "Medians of $RUNS runs (ms; memory in MB of PSS)"
    awk -v e="$empty_ready" -v w="$webview_ready" -v v="$viewer_ready" \
        -v wl="$webview_loaded" -v vl="$viewer_loaded" \
        -v c="$core_select" -v vs="$viewer_select" \
        -v wm="$webview_memory" -v vm="$viewer_memory" \
        -v rr="$ratio_ready" -v rs="$ratio_spread" -v es="$empty_spread" -v vs_="$viewer_spread" \
        -v ec="$empty_cpu" -v vc="$viewer_cpu" -v rc="$ratio_cpu" -v rcs="$ratio_cpu_spread" \
        -v ecs="$empty_cpu_spread" -v vcs="$viewer_cpu_spread" 'BEGIN {
        printf "%-34s %9s %9s %9s\n", "", "baseline", "viewer", "ratio"
        printf "%-34s %9.1f %9.1f %8.2fx  (target <= 1.3x the empty window)\n", "window painted vs empty widgets", e, v, v / e
        printf "%-34s %19s %8.2fx  (quartiles %s; ms quartiles: empty %s, viewer %s)\n", "  median of the per-round ratios", "", rr, rs, es, vs_
        printf "%-34s %9.1f %9.1f %8.2fx  (per-round ratios, quartiles %s; ms quartiles: empty %s, viewer %s; target <= 1.3x)\n", "  window thread processor time", ec, vc, rc, rcs, ecs, vcs
        printf "%-34s %9.1f %9s %8.2fx  (for comparison)\n", "QWebEngineView window vs empty", w, "", w / e
        printf "%-34s %9.1f %9.1f %8.2fx  (limit 1.0x)\n", "page loaded vs QWebEngineView", wl, vl, vl / wl
        printf "%-34s %9.1f %9.1f %8.2fx  (limit 1.15x)\n", "1,000,000-line site vs core load", c, vs, vs / c
        printf "%-34s %9.1f %9.1f %+8.1f MB (limit +10 MB)\n", "memory vs QWebEngineView", wm / 1024, vm / 1024, (vm - wm) / 1024
    }'
}

main "$@"
