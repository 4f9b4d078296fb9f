#!/usr/bin/env bash
# Builds dist/windows/velkor.exe on Linux: a self-contained 64-bit Windows
# program (static C/C++ runtime and libraries, GUI subsystem), cross-compiled
# with Debian's mingw-w64.
#   scripts/build-windows.sh [--test-programs] [-DVELKOR_EVM_RPC=... other CMake options]
# The libraries come from scripts/build-windows-deps.sh (built once, cached
# outside the clone); the build tree is build-windows/. --test-programs also
# builds the programs the Wine tests run (tests/windows/programs). The CMake
# options are those of the Linux build (the built-in endpoints, for example).
set -euo pipefail
cd "$(dirname "$0")/.."

test_programs=OFF
if [[ "${1:-}" == "--test-programs" ]]; then
  test_programs=ON
  shift
fi
triple=x86_64-w64-mingw32

prefix=$(scripts/build-windows-deps.sh | tail -n1)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVELKOR_MINGW_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_TESTS=OFF \
  -DVELKOR_WINDOWS_TEST_PROGRAMS=$test_programs "${launcher[@]}" "$@"
cmake --build build-windows -j"${VELKOR_JOBS:-2}"

mkdir -p dist/windows
$triple-strip -o dist/windows/velkor.exe build-windows/src/app/velkor.exe
echo "dist/windows/velkor.exe ($(du -k dist/windows/velkor.exe | cut -f1) KiB)"
