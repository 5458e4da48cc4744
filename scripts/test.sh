#!/usr/bin/env bash
# Builds everything and runs every test: the full build (core, viewer, tests,
# benchmarks), then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short smoke run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j2 --timeout 600

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMORVEX_SANITIZE=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs" -L core

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh --smoke
fi
