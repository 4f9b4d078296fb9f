#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs each of them.
#   ./bench.sh            all benchmarks
#   ./bench.sh wallet     only those whose program name contains "wallet"
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
tests/peers/install.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_BENCH=ON -DVELKOR_BUILD_TESTS=OFF
cmake --build build-bench
for b in build-bench/bench/*_bench; do
  [[ -x "$b" ]] || continue
  [[ -n "${1:-}" && "$b" != *"$1"* ]] && continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
