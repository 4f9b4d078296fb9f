#!/bin/sh
# Compile-checks Windows-only sources with the mingw-w64 cross compiler.
# Usage: windows_sources_check.sh <src dir> <imgui include dir> <file>...
# Exits 77 (skipped) when the compiler is not installed.
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "$cxx not found (Debian package g++-mingw-w64-x86-64): skipped"
  exit 77
fi
src=$1
imgui=$2
shift 2
status=0
for f in "$@"; do
  echo "$cxx -fsyntax-only $f"
  "$cxx" -std=c++23 -fsyntax-only -Wall -Wextra -Werror -I"$src" -isystem "$imgui" "$src/$f" || status=1
done
exit $status
