#!/usr/bin/env bash
# Checks that the native and the Windows builds compute the same floating-point bits: runs
# tobble_posedigest of each build on the same archive and compares their digests line by line.
#   check-same-bits.sh <native tobble_posedigest> <tobble_posedigest.exe> <pak0.pak>
# Exits 0 when both print the same lines, non-zero on a difference or a failed run.
set -uo pipefail
if [[ $# -ne 3 ]]; then
    echo "usage: $0 <native exe> <win32 exe> <pak>" >&2
    exit 2
fi
native=$1 windows=$2 pak=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! timeout 300 "$native" "$pak" >"$scratch/native" 2>"$scratch/native.err"; then
    echo "same bits: the native run failed"
    cat "$scratch/native.err"
    exit 1
fi
if ! timeout 300 "$here/wine-run.sh" "$windows" "$pak" </dev/null >"$scratch/windows.raw" \
    2>"$scratch/windows.err"; then
    echo "same bits: the Windows run failed"
    cat "$scratch/windows.err"
    exit 1
fi
tr -d '\r' <"$scratch/windows.raw" >"$scratch/windows"
if [[ ! -s "$scratch/native" ]]; then
    echo "same bits: no digests printed"
    exit 1
fi

if cmp -s "$scratch/native" "$scratch/windows"; then
    echo "same bits: $(wc -l <"$scratch/native") digests agree ($(tail -1 "$scratch/native"))"
    exit 0
fi
line=$(diff <(cat -n "$scratch/native") <(cat -n "$scratch/windows") | grep -m1 -E '^[<>]' |
    awk '{print $2}')
echo "same bits: the builds differ, first at line $line"
echo "  native:  $(sed -n "${line}p" "$scratch/native")"
echo "  windows: $(sed -n "${line}p" "$scratch/windows")"
exit 1
