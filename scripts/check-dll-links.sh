#!/usr/bin/env bash
# Checks what the host and Windows see of the DLL: exactly one export, winampVisGetHeader,
# undecorated, and imports from system DLLs only (the C and C++ runtimes are linked in).
# Usage: check-dll-links.sh <objdump> <dll>
set -euo pipefail
objdump=$1
dll=$2
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll comctl32.dll opengl32.dll glu32.dll msvcrt.dll "

dump=$("$objdump" -p "$dll")
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
               table && /^[[:space:]]*\[ *[0-9]+\]/ { print $NF; next }
               { table = 0 }' <<<"$dump")
imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$dump")

status=0
if [[ "$exports" != "winampVisGetHeader" ]]; then
    echo "exports of $dll: expected only winampVisGetHeader, found:" ${exports:-nothing}
    status=1
fi
if [[ -z "$imports" ]]; then
    echo "no import table found in $dll"
    status=1
fi
for name in $imports; do
    if [[ "$system_dlls" != *" $name "* ]]; then
        echo "$dll imports a non-system DLL: $name"
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "exports: $exports; imports:" $imports
exit $status
