#!/usr/bin/env bash
# Installs what is missing, builds Velkor in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_TESTS=OFF
cmake --build build --target velkor
exec build/src/app/velkor
