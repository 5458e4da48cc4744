#!/usr/bin/env bash
# Builds everything and runs every test: the full build (core, viewer, tests,
# benchmarks) and its tests, then the core tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, then a short smoke run of each fuzzer (two at
# a time); the last two are built while the first tests run. The
# tests run in temporary folders only, and a test that cannot run on this
# machine is reported as skipped, not passed.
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

# The sanitizer and fuzz builds share nothing with the first build: they are
# made while its tests run (those mostly wait for windows and the engine), at
# a lower priority so that the tests keep their pace. Their output goes to a
# log, printed when they fail.
later_log="$scratch/later-builds.log"
(
    renice -n 10 -p "$BASHPID" >/dev/null
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DMORVEX_SANITIZE=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF
    cmake --build build-sanitize -j"$jobs"
    if [ -x fuzz/run.sh ]; then
        fuzz/run.sh --build
    fi
) >"$later_log" 2>&1 &
later=$!

tests_status=0
in_scratch ctest --test-dir build --output-on-failure --no-tests=error -j2 --timeout 600 || tests_status=$?
if ! wait "$later"; then
    cat "$later_log" >&2
    echo "The sanitizer or fuzz build failed (above)." >&2
    exit 1
fi
[ "$tests_status" -eq 0 ] || exit "$tests_status"

in_scratch ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs" -L core

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh --smoke
fi

if [ -n "$(ls -A "$scratch/home")" ]; then
    echo "A test wrote into the home folder:" >&2
    (cd "$scratch/home" && find . -mindepth 1 | head -20) >&2
    exit 1
fi
