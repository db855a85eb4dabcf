#!/usr/bin/env bash
# dll_frames.sh <win32 build> <game folder> <song.wav> <out folder>: the DLL's video frames
# of each character (the plug-in's medium window) from the stand-in host under Wine, with the
# repeatable clock, as <out folder>/<model>.ppm (one binary PPM after the other). Uses the
# test command's Wine session and display when they are up, else starts its own.
set -euo pipefail
win32=$1 game=$2 song=$3 out=$4
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$repo/scripts/lib/x-session.sh"

if [[ -n "${TOBBLE_WINE_SESSION:-}" && -n "${DISPLAY:-}" ]]; then
    export WINEPREFIX=$TOBBLE_WINE_SESSION
    source "$repo/scripts/wine-env.sh"
else
    trap end_x_session EXIT
    start_private_xvfb "$out/xvfb.log"
    use_wine_prefix "$repo/build/same-drawing-wineprefix" >"$out/prefix.log" 2>&1
    start_wine_session
fi

windows_path() { echo "Z:${1//\//\\}"; }
cp "$win32/bin/vis_tobble.dll" "$win32/bin/tobble_host.exe" "$out/"
for model in 0 1 2; do
    printf '[Singing Tobble]\r\nxPos=40\r\nyPos=40\r\nsize=1\r\nred=0\r\ngreen=128\r\nblue=128\r\nmodel=%s\r\nhead=0\r\nmouth=3\r\nhalflife_dir=%s\r\n' \
        "$model" "$(windows_path "$game")" >"$out/tobble.ini"
    (cd "$out" && timeout 120 wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes \
        --wav "$(windows_path "$song")" --fps 30 --fast --virtual-clock --video-out -) \
        >"$out/$model.ppm" 2>"$out/$model.log" </dev/null
done
