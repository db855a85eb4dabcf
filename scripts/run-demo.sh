#!/usr/bin/env bash
# The main job: builds everything, makes the demo characters and song, and runs the real
# vis_tobble.dll in the stand-in host under Wine for the length of the song at 30 frames per
# second, once per character, leaving PNG stills and animated GIF previews in build/run/.
# Then measures the frame rate at each window size (running as fast as possible).
#
# The window shows on $DISPLAY when it is set, else on a private Xvfb that ends with the run.
# Environment: TOBBLE_DEMO_FPS (default 30), TOBBLE_DEMO_EVERY (save every Nth frame, 15),
# TOBBLE_DEMO_SHORT (frames of the guard's and the g-man's runs, 150; 0 means the whole song),
# TOBBLE_BUILD_TAG (build in build/<tag>-release, build/<tag>-win32, build/<tag>-demo and
# build/<tag>-run instead of the preset folders and build/demo, build/run).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
fps=${TOBBLE_DEMO_FPS:-30}
every=${TOBBLE_DEMO_EVERY:-15}
short=${TOBBLE_DEMO_SHORT:-150}
tag=${TOBBLE_BUILD_TAG:+${TOBBLE_BUILD_TAG}-}
release="$repo/build/${tag}release"
win32="$repo/build/${tag}win32"
demo="$repo/build/${tag}demo"
run="$repo/build/${tag}run"

source scripts/lib/x-session.sh
source scripts/lib/quiet-build.sh
trap end_x_session EXIT

echo "== dependencies"
scripts/install-deps.sh

echo "== build"
if [[ -z "$tag" ]]; then
    cmake --preset release >/dev/null
    [[ -f "$win32/CMakeCache.txt" ]] || cmake --preset win32 >/dev/null
else
    cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    [[ -f "$win32/CMakeCache.txt" ]] ||
        cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
fi
mkdir -p "$run"
# build <folder> <targets...>: quiet unless it fails.
build() {
    local log="$run/build-$(basename "$1").log"
    quiet_build "$1" "$log" "${@:2}" ||
        { echo "building ${*:2} failed; the whole output is in $log"; exit 1; }
}
build "$release" tobble_demo
build "$win32" vis_tobble tobble_host

echo "== demo content"
generator=$(find "$release" -type f -executable -name tobble_demo | head -1)
[[ -n "$generator" ]] || { echo "tobble_demo was not built"; exit 1; }
"$generator" "$demo"
[[ -f "$demo/valve/pak0.pak" && -f "$demo/song.wav" ]] ||
    { echo "the generator left no $demo/valve/pak0.pak or song.wav"; exit 1; }

# Wine sees the Unix root as drive Z:.
windows_path() { echo "Z:${1//\//\\}"; }

cp "$win32/bin/vis_tobble.dll" "$win32/bin/tobble_host.exe" "$run/"

# The settings beside the DLL; the plug-in keeps halflife_dir when it saves its own.
write_ini() {
    local model=$1 size=$2
    printf '[Singing Tobble]\r\nxPos=40\r\nyPos=40\r\nsize=%s\r\nred=0\r\ngreen=128\r\nblue=128\r\nmodel=%s\r\nhead=0\r\nmouth=3\r\nhalflife_dir=%s\r\n' \
        "$size" "$model" "$(windows_path "$demo")" >"$run/tobble.ini"
}

if [[ -z "${DISPLAY:-}" ]]; then
    start_private_xvfb "$run/xvfb.log" || { echo "Xvfb did not start"; exit 1; }
    echo "running on a private X display $DISPLAY"
else
    echo "running on the display $DISPLAY"
fi

# Created with the display in place: a Wine session started without one cannot open windows.
use_wine_prefix "$repo/build/${tag}demo-wineprefix"

song=$(windows_path "$demo/song.wav")
# host <log name> <host options...>: runs the host in the run folder and keeps its output.
host() {
    local name=$1
    shift
    (cd "$run" && wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes "$@") 2>&1 | tee "$run/$name.log"
}
rate_of() { sed -nE 's/.*: ([0-9.]+) frames per second/\1/p' "$run/$1.log"; }

characters=(scientist guard g-man)
summary="$run/summary.txt"
: >"$summary"
mkdir -p "$run/stills"
for model in 0 1 2; do
    name=${characters[$model]}
    echo "== $name"
    write_ini "$model" 1
    rm -rf "$run/stills/$name"
    length=()
    [[ $model -ne 0 && $short -gt 0 ]] && length=(--frames "$short")
    host "$name" --wav "$song" --fps "$fps" "${length[@]}" \
        --save-frames "stills\\$name" --save-every "$every"
    convert -delay $((100 * every / fps)) -loop 0 "$run/stills/$name"/frame_*.png \
        "$run/preview-$name.gif"
    echo "$name at $fps fps, window size 1: $(rate_of "$name") frames per second" >>"$summary"
done

echo "== at rest and singing (silent and loud input at the same animation time)"
sheet=()
for model in 0 1 2; do
    name=${characters[$model]}
    write_ini "$model" 1
    for input in silence loud; do
        rm -rf "$run/stills/$name-$input"
        host "$name-$input" "--$input" --virtual-clock --fast --frames 21 \
            --save-frames "stills\\$name-$input" --save-every 20 >/dev/null
        sheet+=("$run/stills/$name-$input/frame_00020.png")
    done
done
# Columns: the characters; top row at rest, bottom row singing.
convert \( "${sheet[0]}" "${sheet[2]}" "${sheet[4]}" +append \) \
    \( "${sheet[1]}" "${sheet[3]}" "${sheet[5]}" +append \) -append "$run/rest-and-singing.png"

echo "== frame rate by window size (scientist, 300 frames as fast as possible)"
for size in 0 1 2; do
    write_ini 0 "$size"
    host "speed-size$size" --wav "$song" --fast --frames 300 >/dev/null
    echo "window size $size, as fast as possible: $(rate_of "speed-size$size") frames per second" |
        tee -a "$summary"
done
write_ini 0 1

echo "== outputs"
echo "stills:   $run/stills/{scientist,guard,g-man}/frame_*.png (every ${every}th frame)"
echo "previews: $run/preview-{scientist,guard,g-man}.gif"
echo "at rest and singing: $run/rest-and-singing.png"
echo "logs:     $run/*.log; summary: $summary"
cat "$summary"
