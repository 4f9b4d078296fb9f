#!/bin/sh
# velkor.exe is a GUI-subsystem program (no console window) that imports
# nothing but Windows' own DLLs (the C/C++ runtime and every library linked in).
# Usage: exe_check.sh <exe>
exe=$1
headers=$(x86_64-w64-mingw32-objdump -p "$exe") || exit 1
status=0
if ! printf '%s\n' "$headers" | grep -Eq '^Subsystem[[:space:]]+00000002'; then
  echo "not a GUI-subsystem program: $(printf '%s\n' "$headers" | grep '^Subsystem')"
  status=1
fi
system='^(kernel32|user32|gdi32|opengl32|advapi32|bcrypt|crypt32|shell32|ws2_32|msvcrt|comdlg32|ole32|secur32|normaliz|imm32|shlwapi)\.dll$'
for dll in $(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
  echo "imports $dll"
  if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system"; then
    echo "  not a Windows system DLL"
    status=1
  fi
done
exit $status
