#!/usr/bin/env bash
# Builds everything and runs every test: the full build (core, viewer, tests,
# benchmarks) and its tests; meanwhile, from one clang build, the core tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer and a short
# smoke run of each fuzzer (two at a time). The tests run in temporary
# folders only, and a test that cannot run on this machine is reported as
# skipped, not passed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The tests run with a home and XDG folders of their own: whatever a test
# writes goes there, never into the user's folders. The home must stay empty.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/runtime"
in_scratch() {
    env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

# The core tests under AddressSanitizer and UndefinedBehaviorSanitizer and the
# fuzzers share one clang build, build-sanitize/: the core and the book and
# search modules are compiled once, with the sanitizers and the fuzzers'
# coverage, for both (fuzz/run.sh uses that folder for its smoke run). It is
# built, its tests run and the fuzzers run while the first build's tests run
# (those mostly wait for windows and the engine), at a lower priority so
# that those tests keep their pace. What it prints is shown after them.
later_log="$scratch/later.log"
later_build_log="$scratch/later-build.log"
later_failed="$scratch/later-failed"
(
    renice -n 10 -p "$BASHPID" >/dev/null
    # A folder configured with gcc by an older test command cannot switch.
    if [ -f build-sanitize/CMakeCache.txt ] &&
        ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' build-sanitize/CMakeCache.txt; then
        rm -rf build-sanitize
    fi
    if ! { CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DMORVEX_SANITIZE=ON -DMORVEX_BUILD_FUZZ=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF &&
            cmake --build build-sanitize -j"$jobs"; } >"$later_build_log" 2>&1; then
        echo "the sanitizer and fuzz build failed" >"$later_failed"
        exit 1
    fi
    echo "== The core tests under the sanitizers"
    in_scratch ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs" -L core ||
        echo "the core tests under the sanitizers failed" >>"$later_failed"
    echo "== The fuzzers, a few seconds each"
    MORVEX_FUZZ_BUILD="$PWD/build-sanitize" fuzz/run.sh --smoke ||
        echo "a fuzzer's smoke run failed" >>"$later_failed"
) >"$later_log" 2>&1 &
later=$!

tests_status=0
in_scratch ctest --test-dir build --output-on-failure --no-tests=error -j2 --timeout 600 || tests_status=$?
wait "$later" || true
cat "$later_log"
if [ -s "$later_failed" ]; then
    grep -q 'build failed' "$later_failed" && cat "$later_build_log" >&2
    cat "$later_failed" >&2
    exit 1
fi
[ "$tests_status" -eq 0 ] || exit "$tests_status"

if [ -n "$(ls -A "$scratch/home")" ]; then
    echo "A test wrote into the home folder:" >&2
    (cd "$scratch/home" && find . -mindepth 1 | head -20) >&2
    exit 1
fi
