#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each of them.
#   ./fuzz.sh          each target for 10 minutes
#   ./fuzz.sh 3600     each target for an hour
set -euo pipefail
cd "$(dirname "$0")"
seconds="${1:-600}"
scripts/install-deps.sh --test
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_SANITIZE=ON -DVELKOR_BUILD_FUZZ=ON -DVELKOR_BUILD_APP=OFF \
  -DVELKOR_BUILD_TESTS=OFF -DVELKOR_FUZZ_SECONDS="$seconds"
cmake --build build-fuzz
ctest --test-dir build-fuzz -L fuzz --output-on-failure
