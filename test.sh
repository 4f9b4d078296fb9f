#!/usr/bin/env bash
# Installs what is missing (build and test tools, the Node test peers), builds
# in build/ and runs the whole suite with ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
tests/peers/install.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j2
