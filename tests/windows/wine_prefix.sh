#!/bin/sh
# The Wine prefix the Windows tests share, made once per test run (a ctest
# fixture): wine_prefix.sh create|remove <prefix>
# Each test starts its own wineserver on this prefix (with that test's X
# display) and ends it; the tests hold one resource lock, so none overlap.
set -e
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true  # a server left over from an interrupted run
rm -rf "$WINEPREFIX"
if [ "$1" = create ]; then
  mkdir -p "$WINEPREFIX"
  # wineboot's helpers outlive it: their output goes to a file, or ctest
  # would wait for them to close its pipe.
  wineboot -i >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
  wineserver -w
  test -f "$WINEPREFIX/system.reg"
fi
