#!/usr/bin/env bash
# Saves a picture of the configuration dialog as Wine shows it: the stand-in host opens the
# dialog of a fresh copy of the DLL on a private X display, the screen is grabbed and cut to
# the dialog's rectangle.
# Usage: screenshot-dialog.sh [build folder (default build/win32)] [output (default
# docs/config-dialog.png)]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build/win32}"
output="${2:-$repo/docs/config-dialog.png}"
host="$build/bin/tobble_host.exe"
dll="$build/bin/vis_tobble.dll"
for file in "$host" "$dll"; do
    [[ -f "$file" ]] || { echo "missing $file (build the win32 configuration first)"; exit 1; }
done

source "$repo/scripts/wine-env.sh"
"$repo/scripts/wine-prefix.sh"
source "$repo/scripts/lib/x-session.sh"

scratch=$(mktemp -d)
host_pid=""
cleanup() {
    # The dialog is modal and nobody closes it: the host is ended by its id. The prefix's
    # server, which other runs may share, ends by itself once its last program has gone.
    if [[ -n "$host_pid" ]]; then
        kill "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
    fi
    stop_private_xvfb
    rm -rf "$scratch"
}
trap cleanup EXIT

start_private_xvfb /dev/null || { echo "Xvfb did not start"; exit 1; }

# A copy of its own, so that the settings file written beside it lands in the scratch folder.
cp "$dll" "$scratch/vis_tobble.dll"
wine "$host" --dll "$(winepath -w "$scratch/vis_tobble.dll")" --config >"$scratch/host.log" 2>&1 &
host_pid=$!

geometry=""
for _ in $(seq 300); do
    if info=$(xwininfo -name "Singing Tobble" 2>/dev/null); then
        width=$(awk '/Width:/ { print $2 }' <<<"$info")
        height=$(awk '/Height:/ { print $2 }' <<<"$info")
        left=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
        top=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
        if [[ "$(awk '/Map State:/ { print $3 }' <<<"$info")" == "IsViewable" ]]; then
            geometry="${width}x${height}+${left}+${top}"
            break
        fi
    fi
    sleep 0.1
done
[[ -n "$geometry" ]] || { echo "the dialog did not show"; cat "$scratch/host.log"; exit 1; }
sleep 1 # the controls' first paint

mkdir -p "$(dirname "$output")"
import -window root "$scratch/screen.png"
convert "$scratch/screen.png" -crop "$geometry" +repage "$output"
echo "saved $output ($geometry)"
