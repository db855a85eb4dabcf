#!/usr/bin/env bash
# The drop-in test: makes a fresh Wine prefix (no game, no Steam), unpacks the release zip into
# its empty C:\Program Files\Winamp\Plugins, and runs the Windows test program there, which
# drives the stand-in host on Plugins\vis_tobble.dll as the player would. Needs an X display.
# The prefix's programs are ended and the work folder removed when it ends.
# Usage: check-drop-in.sh <zip> <drop_in_test.exe> <tobble_host.exe> <work folder>
set -euo pipefail
zip=$1
test_program=$2
host=$3
work=$(realpath -m "$4")
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ ! -f "$zip" ]]; then
    echo "no package $zip: run scripts/package.sh"
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix"
cleanup() {
    wineserver -k 2>/dev/null || true # this prefix's server and programs
    wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/wine-env.sh"
"$here/wine-prefix.sh" || { echo "cannot create a Wine prefix in $WINEPREFIX"; exit 1; }

plugins="$WINEPREFIX/drive_c/Program Files/Winamp/Plugins"
mkdir -p "$plugins"
unzip -q "$zip" -d "$plugins"

# Wine sees the Unix root as drive Z:.
windows_path() { echo "Z:${1//\//\\}"; }
export TOBBLE_PLUGINS_DIR='C:\Program Files\Winamp\Plugins'
export TOBBLE_HOST
TOBBLE_HOST=$(windows_path "$host")
# The session's services start detached from the test's output (see wine-run.sh).
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wine "$test_program"
