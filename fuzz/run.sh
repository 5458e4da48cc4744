#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for a given
# time, then prints executions and findings per target. Exits non-zero when
# any target found something (a crash, a broken invariant, a leak, a hang or
# running out of memory) or could not run.
#
#   fuzz/run.sh --smoke              each target ~5 s on a fresh copy of its seeds
#   fuzz/run.sh --seconds N [name..] each (or each named) target N seconds; the
#                                    corpus grows from run to run
#   fuzz/run.sh --build              configure and build the targets, run none
#
# Targets run side by side, MORVEX_FUZZ_JOBS at a time (default 2).
#
# The build folder is $MORVEX_FUZZ_BUILD, by default build-fuzz/ beside the
# sources. Inside it, fuzz-run/ holds the growing corpora, the logs and the
# artifacts: a finding is saved as fuzz-run/artifacts/<target>/crash-... (or
# leak-, timeout-, oom-) and is replayed with build-fuzz/fuzz/<target> <file>.
set -euo pipefail

usage() {
    sed -n '7,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVEX_FUZZ_BUILD:-$root/build-fuzz}
jobs=${MORVEX_FUZZ_JOBS:-2}

smoke=0
build_only=0
seconds=
case "${1:-}" in
    --smoke) smoke=1; seconds=5; shift ;;
    --build) build_only=1; shift ;;
    --seconds)
        [ $# -ge 2 ] || usage
        seconds=$2
        shift 2
        [[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
        ;;
    *) usage ;;
esac

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMORVEX_BUILD_FUZZ=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF >/dev/null
else
    cmake "$build" -DMORVEX_BUILD_FUZZ=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF >/dev/null
fi

# fuzz/CMakeLists.txt lists the targets it builds, each with the longest
# input it is given, one "name max_len" a line.
declare -A max_len=()
all_targets=()
while read -r name length; do
    [ -n "$name" ] || continue
    all_targets+=("$name")
    max_len[$name]=$length
done <"$build/fuzz/targets.txt"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    if [ -z "${max_len[$target]:-}" ] || [ ! -d "$root/fuzz/corpus/$target" ]; then
        echo "unknown target: $target" >&2
        exit 2
    fi
done

cmake --build "$build" -j"$jobs" --target "${targets[@]}"
[ $build_only -eq 0 ] || exit 0

run=$build/fuzz-run
mkdir -p "$run/logs"
# The settings target saves a file for every input and every save is flushed,
# so its files go to a memory file system when there is one.
scratch_base=/tmp
[ -w /dev/shm ] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/morvex-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# Runs one target; what it prints goes to $results/<target>.out, its count
# of findings to $results/<target>.findings and its summary line to
# $results/<target>.summary, so that targets can run side by side.
fuzz_one() {
    local target=$1
    local seeds=$root/fuzz/corpus/$target
    local artifacts=$run/artifacts/$target
    local log=$run/logs/$target.log
    local corpus dirs before status new findings executions rate corpus_size
    mkdir -p "$artifacts" "$scratch/$target"
    if [ $smoke -eq 1 ]; then
        corpus=$run/smoke/$target
        rm -rf "$corpus"
        mkdir -p "$corpus"
        cp "$seeds"/* "$corpus"/
        dirs=("$corpus")
    else
        corpus=$run/corpus/$target
        mkdir -p "$corpus"
        dirs=("$corpus" "$seeds")
    fi
    before=$(find "$artifacts" -type f | sort)

    echo "== $target: $seconds s (log $log)"
    status=0
    MORVEX_FUZZ_SCRATCH=$scratch/$target timeout --signal=KILL $((seconds + 300)) \
        "$build/fuzz/$target" "${dirs[@]}" \
        -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?

    new=$(comm -13 <(echo "$before") <(find "$artifacts" -type f | sort) | sed '/^$/d' || true)
    findings=0
    [ -z "$new" ] || findings=$(echo "$new" | wc -l)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ -z "$executions" ]; then
        executions=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    fi
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    # (A target that fails while reading its seeds prints no corpus line.)
    corpus_size=$(grep -o 'corp: [0-9]*/[0-9A-Za-z]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    if [ $status -ne 0 ] && [ "$findings" -eq 0 ]; then
        # It failed without saving an input: count that as a finding too.
        findings=1
        new="(no input saved; the fuzzer exited with status $status)"
    fi

    if [ "$findings" -gt 0 ]; then
        echo "   FINDING in $target:"
        # (grep stops at five lines itself: a pipe cut short would end the script.)
        grep -m5 -E 'ERROR:|invariant broken|SUMMARY:|runtime error' "$log" | sed 's/^/     /' || true
        echo "$new" | sed "s|^|     reproduce: $build/fuzz/$target |"
    fi
    echo "$findings" >"$results/$target.findings"
    printf '%-20s %8s s %12s executions %8s exec/s %12s corpus %3s findings\n' \
        "$target" "$seconds" "${executions:-?}" "${rate:-?}" "${corpus_size:-?}" "$findings" \
        >"$results/$target.summary"
}

results=$scratch/results
mkdir -p "$results"
running=0
for target in "${targets[@]}"; do
    if [ $running -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" >"$results/$target.out" 2>&1 &
    running=$((running + 1))
done
wait || true

findings_total=0
summary=()
for target in "${targets[@]}"; do
    cat "$results/$target.out"
    findings=$(cat "$results/$target.findings" 2>/dev/null || echo 1)
    findings_total=$((findings_total + findings))
    summary+=("$(cat "$results/$target.summary" 2>/dev/null || echo "$target: did not finish")")
done

echo
echo "Fuzzing summary:"
printf '  %s\n' "${summary[@]}"
if [ "$findings_total" -gt 0 ]; then
    echo "FAILED: $findings_total finding(s); artifacts in $run/artifacts"
    exit 1
fi
