#!/usr/bin/env bash
# First paint of the viewer with books to discover against a start without
# them, under one Xvfb, RUNS times in turns (medians and their ratio printed):
#
#   books     every Devhelp book that Debian installed here, the Qt help files
#             of the system, and 50 generated Devhelp books in the user's folder
#   no books  $XDG_DATA_HOME and $XDG_DATA_DIRS pointed at empty folders (the
#             system's Qt help folders are still searched, as they are fixed)
#
# The catalog is read on a worker after the first paint, so the two should
# paint alike (target: books <= 1.1x no books). The viewer must report its
# milestones: a build with -DMORVEX_LAUNCH_TRACE=ON, given as MORVEX_VIEWER or
# built in MORVEX_BENCH_DIR (default build-bench) as bench/launch_bench.sh does.
#
# Usage: bench/books_launch_bench.sh [RUNS]     (default 11)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${MORVEX_BENCH_DIR:-$ROOT/build-bench}
RUNS=${1:-11}

if [[ -z "${MORVEX_BENCH_UNDER_X:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" env MORVEX_BENCH_UNDER_X=1 "$0" "$@"
fi

VIEWER=${MORVEX_VIEWER:-}
if [[ -z "$VIEWER" ]]; then
    echo "== building the traced viewer in $OUT/viewer" >&2
    cmake -S "$ROOT" -B "$OUT/viewer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DMORVEX_BUILD_BENCH=OFF -DMORVEX_LAUNCH_TRACE=ON >/dev/null
    cmake --build "$OUT/viewer" --target morvexviewer -j2 >/dev/null
    VIEWER="$OUT/viewer/bin/morvexviewer"
fi

WORK=$(mktemp -d /tmp/morvex-books-launch-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/books/morvexviewer" "$WORK/empty/data" "$WORK/empty/dirs" "$WORK/config" "$WORK/state"

# 50 books of 2,000 keywords each.
python3 - "$WORK/books/morvexviewer" <<'PY'
import sys
folder = sys.argv[1]
for book in range(50):
    with open(f"{folder}/generated{book}.devhelp2", "w") as out:
        out.write(f'<?xml version="1.0"?>\n<book xmlns="http://www.devhelp.net/book" title="Generated {book}" '
                  f'name="g{book}" link="index.html" version="2">\n<chapters>\n')
        out.writelines(f'  <sub name="Chapter {c}" link="c{c}.html"/>\n' for c in range(50))
        out.write('</chapters>\n<functions>\n')
        out.writelines(f'  <keyword type="function" name="ns::function_{k}" link="c{k % 50}.html#f{k}"/>\n'
                       for k in range(2000))
        out.write('</functions>\n</book>\n')
PY

now_us() { date +%s%6N; }

# ready_ms ENV...: starts the viewer with the environment given, waits for its
# first paint and prints the milliseconds to it.
ready_ms() {
    local log start pid stamp=""
    log=$(mktemp "$WORK/log-XXXXXX")
    start=$(now_us)
    env XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" "$@" "$VIEWER" 2>"$log" >/dev/null &
    pid=$!
    for _ in $(seq 1 6000); do
        stamp=$(awk '$1 == "morvex-trace" && $2 == "ready" {print $3; exit}' "$log")
        [[ -n "$stamp" ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [[ -z "$stamp" ]]; then
        echo "no first paint reported; is $VIEWER built with MORVEX_LAUNCH_TRACE?" >&2
        exit 1
    fi
    awk -v s="$start" -v e="$stamp" 'BEGIN {printf "%.1f\n", (e - s) / 1000}'
}

with_books=(XDG_DATA_HOME="$WORK/books")
without_books=(XDG_DATA_HOME="$WORK/empty/data" XDG_DATA_DIRS="$WORK/empty/dirs")

# One untimed start of each first, then the two in turns, alternating which
# goes first.
ready_ms "${with_books[@]}" >/dev/null
ready_ms "${without_books[@]}" >/dev/null
for round in $(seq 1 "$RUNS"); do
    echo "== round $round of $RUNS" >&2
    if (( round % 2 )); then
        ready_ms "${with_books[@]}" >>"$WORK/books.ms"
        ready_ms "${without_books[@]}" >>"$WORK/none.ms"
    else
        ready_ms "${without_books[@]}" >>"$WORK/none.ms"
        ready_ms "${with_books[@]}" >>"$WORK/books.ms"
    fi
done

median() { sort -g "$1" | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
quartile() { sort -g "$1" | awk -v q="$2" '{v[NR] = $1} END {i = int(NR * q + 0.5); if (i < 1) i = 1; print v[i]}'; }
b=$(median "$WORK/books.ms")
n=$(median "$WORK/none.ms")
paste "$WORK/books.ms" "$WORK/none.ms" | awk '{print $1 / $2}' >"$WORK/ratios"
echo
echo "First paint, medians of $RUNS runs (ms)"
awk -v b="$b" -v n="$n" -v lo="$(quartile "$WORK/ratios" 0.25)" -v hi="$(quartile "$WORK/ratios" 0.75)" 'BEGIN {
    printf "%-30s %9s %9s %9s\n", "", "no books", "books", "ratio"
    printf "%-30s %9.1f %9.1f %8.2fx  (rounds p25-p75 %.2f-%.2f; limit 1.1x)\n", "first paint", n, b, b / n, lo, hi
}'
