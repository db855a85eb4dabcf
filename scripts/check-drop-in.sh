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
source "$here/lib/fresh-wine-prefix.sh"
start_fresh_wine_prefix "$work" || exit 1

plugins="$WINEPREFIX/drive_c/Program Files/Winamp/Plugins"
mkdir -p "$plugins"
unzip -q "$zip" -d "$plugins"

export TOBBLE_PLUGINS_DIR='C:\Program Files\Winamp\Plugins'
export TOBBLE_HOST
TOBBLE_HOST=$(windows_path "$host")
wine "$test_program"
