#!/usr/bin/env bash
# Builds the viewer and starts it on the sites bundled beside it.
# Arguments are passed on: a site list name, then an entry name.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target morvexviewer
exec build/bin/morvexviewer "$@"
