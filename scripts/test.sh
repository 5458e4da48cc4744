#!/usr/bin/env bash
# Builds everything and runs every test: the full build (core, viewer, tests,
# benchmarks), then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short smoke run of each fuzzer. The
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
in_scratch ctest --test-dir build --output-on-failure --no-tests=error -j2 --timeout 600

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMORVEX_SANITIZE=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
in_scratch ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs" -L core

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh --smoke
fi

if [ -n "$(ls -A "$scratch/home")" ]; then
    echo "A test wrote into the home folder:" >&2
    (cd "$scratch/home" && find . -mindepth 1 | head -20) >&2
    exit 1
fi
