#!/usr/bin/env bash
# Checks the release zip: its entries are exactly what goes into the player's Plugins folder,
# its DLL has only the one export and system imports and is byte for byte the DLL of another
# build of the same sources, and its text files have Windows line ends, the guide the version
# and the licences their texts.
# Usage: check-package.sh <zip> <objdump> <DLL of another build> <version> <LICENSE>
set -uo pipefail
zip=$1
objdump=$2
other_dll=$3
version=$4
license=$5
installer=$6
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ ! -f "$zip" ]]; then
    echo "no package $zip: run scripts/package.sh"
    exit 1
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
status=0
problem() {
    echo "$zip: $*"
    status=1
}

# Each name is the plug-in's own: the Plugins folder is shared by all of the player's plug-ins.
expected="tobble_demo/
tobble_demo/valve/
tobble_demo/valve/pak0.pak
vis_tobble.dll
vis_tobble.txt
vis_tobble_LICENSE.txt
vis_tobble_THIRD-PARTY.txt"
entries=$(unzip -Z1 "$zip" | LC_ALL=C sort)
if [[ "$entries" != "$expected" ]]; then
    problem "entries differ from the Plugins folder's files:"
    diff <(echo "$expected") <(echo "$entries")
fi

unzip -q "$zip" -d "$unpacked" || problem "does not unpack"
dll="$unpacked/vis_tobble.dll"
if [[ -f "$dll" ]]; then
    "$here/check-dll-links.sh" "$objdump" "$dll" || status=1
    cmp -s "$dll" "$other_dll" ||
        problem "its vis_tobble.dll differs from the one built in $(dirname "$other_dll")"
fi
[[ "$(head -c 4 "$unpacked/tobble_demo/valve/pak0.pak" 2>/dev/null)" == PACK ]] ||
    problem "tobble_demo/valve/pak0.pak is not a PACK archive"

for text in vis_tobble.txt vis_tobble_LICENSE.txt vis_tobble_THIRD-PARTY.txt; do
    file="$unpacked/$text"
    [[ -s "$file" ]] || { problem "$text is missing or empty"; continue; }
    # Every line, the last one included, ends in CR LF.
    if ! awk '!/\r$/ { bad = 1 } END { exit bad }' "$file" ||
        ! tail -c 2 "$file" | cmp -s - <(printf '\r\n'); then
        problem "$text has a line that does not end in CR LF"
    fi
done
grep -q "^Version $version\. " "$unpacked/vis_tobble.txt" ||
    problem "vis_tobble.txt does not name the version $version"
tr -d '\r' <"$unpacked/vis_tobble_LICENSE.txt" | cmp -s - "$license" ||
    problem "vis_tobble_LICENSE.txt is not the project's LICENSE"
for notice in "GCC RUNTIME LIBRARY EXCEPTION" "libstdc++" "Files: mingw-w64-libraries/winpthreads/" \
    "Permission is hereby granted" "GNU GENERAL PUBLIC LICENSE" "END OF TERMS AND CONDITIONS"; do
    grep -qF "$notice" "$unpacked/vis_tobble_THIRD-PARTY.txt" ||
        problem "vis_tobble_THIRD-PARTY.txt lacks \"$notice\""
done

if [[ -f "$installer" ]]; then
    "$objdump" -f "$installer" | grep -q 'file format pei-i386' ||
        problem "$installer is not a 32-bit Windows program"
    grep -aq 'requestedExecutionLevel level="requireAdministrator"' "$installer" ||
        problem "$installer does not ask for administrator rights"
else
    problem "no installer $installer beside it"
fi

[[ $status -eq 0 ]] && echo "$zip: $(wc -l <<<"$entries") entries as expected, and its installer"
exit $status
