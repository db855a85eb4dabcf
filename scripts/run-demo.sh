#!/usr/bin/env bash
# The main job: music videos of the characters singing a song. Installs what is missing,
# builds tobble-video and runs it with the arguments given (see --help); with no arguments it
# makes the three demo videos in build/run.
#
# --plugin makes the videos with the real vis_tobble.dll in the stand-in host under Wine
# instead (and an X display, a private Xvfb when DISPLAY is unset), at the plug-in's window
# size: the host draws the frames into a FIFO and tobble-video --frames-from encodes them with
# the same encoders, outputs and rules. It is the one path that starts other programs; an
# interruption ends them all (the host, the Xvfb, and every process of the run's Wine prefix).
#
# Environment: TOBBLE_DEMO_FPS (the default for --fps); TOBBLE_BUILD_TAG (build in
# build/<tag>-release, build/<tag>-win32, build/<tag>-demo and write build/<tag>-run instead of
# the preset folders and build/demo, build/run); TOBBLE_NATIVE_BUILD and TOBBLE_WIN32_BUILD
# (configured build folders to build in instead); TOBBLE_WINE_SESSION (a Wine prefix whose
# session the caller keeps running, used instead of a prefix and server of our own).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
caller=$PWD
tag=${TOBBLE_BUILD_TAG:+${TOBBLE_BUILD_TAG}-}
release="${TOBBLE_NATIVE_BUILD:-$repo/build/${tag}release}"
win32="${TOBBLE_WIN32_BUILD:-$repo/build/${tag}win32}"
demo="$repo/build/${tag}demo"
default_out="build/${tag}run"
all_characters=(scientist guard g-man) # index = the plug-in's model setting

fail() {
    echo "run-demo.sh: $*" >&2
    exit 1
}

# --- the arguments: tobble-video checks them; only --plugin, and what it changes, is ours.
plugin=0
help=0
out_given=0
game_given=0
docs=0
transparent=0
size_given=0
framed=""
chosen=()
passed=()   # for tobble-video
unchosen=() # the same without the characters, for --plugin's one run per character
ended=0
for ((i = 1; i <= $#; i++)); do
    arg=${!i}
    name=${arg%%=*}
    if [[ $ended -eq 0 && $arg == --plugin* ]]; then
        [[ $arg == --plugin ]] || fail "--plugin takes no value, not '${arg#*=}'"
        plugin=1
        continue
    fi
    passed+=("$arg")
    if [[ $ended -eq 0 ]]; then
        case $name in
        --) ended=1 ;;
        -h | --help) [[ $arg == *=* ]] || help=1 ;;
        --out) out_given=1 ;;
        --game) game_given=1 ;;
        --docs) docs=1 ;;
        --transparent) transparent=1 ;;
        --size) size_given=1 ;;
        --model | --together | --fit | --info) framed=$name ;;
        esac
        if [[ $name == --character ]]; then
            if [[ $arg == *=* ]]; then
                chosen+=("${arg#*=}")
            elif ((i < $#)); then
                j=$((i + 1))
                chosen+=("${!j}")
                passed+=("${!j}")
                i=$j
            fi
            continue
        fi
        if [[ $arg != *=* && $name =~ ^--(game|size|fps|background|head|mouth|out|antialias)$ ]] &&
            ((i < $#)); then
            j=$((i + 1))
            unchosen+=("$arg" "${!j}")
            passed+=("${!j}")
            i=$j
            continue
        fi
    fi
    unchosen+=("$arg")
done
if [[ $plugin -eq 1 ]]; then
    [[ $size_given -eq 0 ]] || fail "--size does not go with --plugin: the plug-in draws at its window's size"
    [[ $transparent -eq 0 ]] || fail "--transparent does not go with --plugin: the plug-in's window has no transparency"
    [[ -z $framed ]] || fail "$framed does not go with --plugin: the plug-in draws its three characters in its own window"
fi
[[ $out_given -eq 1 ]] || passed=(--out "$repo/$default_out" "${passed[@]}")
[[ $out_given -eq 1 ]] || unchosen=(--out "$repo/$default_out" "${unchosen[@]}")

cd "$repo"
source scripts/lib/quiet-build.sh
log_folder="$repo/build/logs"
mkdir -p "$log_folder"
scripts/install-deps.sh >"$log_folder/${tag}install-deps.log" 2>&1 ||
    fail "installing what the job needs failed; the whole output is in $log_folder/${tag}install-deps.log"
if [[ -z "${TOBBLE_NATIVE_BUILD:-}" ]]; then
    if [[ -z "$tag" ]]; then
        cmake --preset release >/dev/null
    else
        cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
fi
# build <folder> <targets...>: quiet unless it fails.
build() {
    local log="$log_folder/${tag}build-$(basename "$1").log"
    quiet_build "$1" "$log" "${@:2}" || fail "building ${*:2} failed; the whole output is in $log"
}
build "$release" tobble_demo tobble-video
program=$(find "$release" -type f -executable -name tobble-video | head -1)
generator=$(find "$release" -type f -executable -name tobble_demo | head -1)
[[ -n "$program" && -n "$generator" ]] || fail "tobble-video was not built"

if [[ $help -eq 1 ]]; then
    "$program" --help | sed "s|(default ./tobble-videos)|(default $default_out)|"
    echo "  --plugin            (scripts/run-demo.sh only) the videos made by the real vis_tobble.dll"
    echo "                      in the stand-in host under Wine, at the plug-in's window size"
    exit 0
fi

# The demo characters and song, which tobble-video takes where no --game or song is given;
# with a game folder of one's own, the demo files are left as they are.
data=$demo
[[ $game_given -eq 0 ]] || data="$repo/build/${tag}demo-song"
"$generator" "$data" >/dev/null
export TOBBLE_VIDEO_DATA=$data

if [[ $plugin -eq 0 ]]; then
    cd "$caller"
    exec "$program" "${passed[@]}"
fi

# --- --plugin: the DLL's own frames, through tobble-video --frames-from.
[[ ${#chosen[@]} -gt 0 ]] || chosen=("${all_characters[@]}")
source scripts/lib/x-session.sh
if [[ ! -f "$win32/CMakeCache.txt" ]]; then
    if [[ -z "$tag" && -z "${TOBBLE_WIN32_BUILD:-}" ]]; then
        cmake --preset win32 >/dev/null
    else
        cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
    fi
fi
build "$win32" vis_tobble tobble_host

scratch=$(mktemp -d)
host_pid=""
video_pid=""
end_run() {
    # tobble-video first: it stops at its next frame and removes what it has not finished.
    for pid in $video_pid $host_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    end_x_session
    rm -rf "$scratch"
}
trap end_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The DLL, the host, the settings and links to the game in a folder of the run whose path is
# plain ASCII, since the plug-in reads its paths in the ANSI code page.
plugin_folder="$scratch/plugin"
mkdir -p "$plugin_folder/rest"
cp "$win32/bin/vis_tobble.dll" "$win32/bin/tobble_host.exe" "$plugin_folder/"
game=$data
for ((i = 0; i < ${#unchosen[@]}; i++)); do
    case ${unchosen[$i]} in
    --game) game=${unchosen[$((i + 1))]} ;;
    --game=*) game=${unchosen[$i]#--game=} ;;
    esac
done
[[ "$game" == /* ]] || game="$caller/$game"
out=""
for ((i = 0; i < ${#unchosen[@]}; i++)); do
    case ${unchosen[$i]} in
    --out) out=${unchosen[$((i + 1))]} ;;
    --out=*) out=${unchosen[$i]#--out=} ;;
    esac
done
[[ "$out" == /* ]] || out="$caller/$out"
ln -s "$game" "$plugin_folder/game"
windows_path() { echo "Z:${1//\//\\}"; } # Wine sees the Unix root as drive Z:
background=$(sed -n 's/.*--background[= ]#\{0,1\}\([0-9A-Fa-f]\{6\}\).*/\1/p' <<<"${unchosen[*]}")
background=${background:-008080}
head=$(sed -n 's/.*--head[= ]\([1-4]\).*/\1/p' <<<"${unchosen[*]}")
mouth=$(sed -n 's/.*--mouth[= ]\([0-9]\).*/\1/p' <<<"${unchosen[*]}")
fps=$(sed -n 's/.*--fps[= ]\([0-9]\{1,3\}\).*/\1/p' <<<"${unchosen[*]}")
fps=$((10#${fps:-${TOBBLE_DEMO_FPS:-30}}))
write_ini() {
    printf '[Singing Tobble]\r\nxPos=40\r\nyPos=40\r\nsize=%s\r\nred=%d\r\ngreen=%d\r\nblue=%d\r\nmodel=%s\r\nhead=%d\r\nmouth=%s\r\nhalflife_dir=%s\r\n' \
        "$2" "0x${background:0:2}" "0x${background:2:2}" "0x${background:4:2}" "$1" \
        $((${head:-1} - 1)) "${mouth:-3}" "$(windows_path "$plugin_folder/game")" >"$plugin_folder/tobble.ini"
}
model_of() {
    local i
    for i in "${!all_characters[@]}"; do
        [[ ${all_characters[$i]} != "$1" ]] || echo "$i"
    done
}
# The song as the character hears it, for the host, which reads WAV files; and the frame count.
cd "$caller"
frames=$("$program" --heard-wav "$plugin_folder/heard.wav" "${unchosen[@]}")
cd "$repo"

if [[ -z "${DISPLAY:-}" ]]; then
    start_private_xvfb "$scratch/xvfb.log" || fail "Xvfb did not start"
fi
if [[ -n "${TOBBLE_WINE_SESSION:-}" ]]; then
    export WINEPREFIX=$TOBBLE_WINE_SESSION
    source scripts/wine-env.sh
else
    use_wine_prefix "$repo/build/${tag}demo-wineprefix" || fail "the Wine prefix could not be made"
    start_wine_session || fail "the Wine server did not start"
fi
last_message() { tr -d '\r' <"$1" | grep -v '^[[:space:]]*$' | tail -1 || true; }

summary="$scratch/summary.txt"
: >"$summary"
for name in "${chosen[@]}"; do
    write_ini "$(model_of "$name")" 1
    pipe="$scratch/frames-$name"
    mkfifo "$pipe"
    (cd "$plugin_folder" && exec wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes \
        --wav heard.wav --fps "$fps" --frames "$frames" --fast --virtual-clock \
        --video-out -) >"$pipe" 2>"$scratch/host-$name.log" &
    host_pid=$!
    (cd "$caller" && exec "$program" --frames-from "$pipe" --character "$name" "${unchosen[@]}") &
    video_pid=$!
    status=0
    wait "$video_pid" || status=$?
    video_pid=""
    if [[ $status -ne 0 ]]; then
        kill "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
        host_pid=""
        [[ $status -lt 128 ]] || exit "$status"
        fail "the $name video was not made (the host said: $(last_message "$scratch/host-$name.log"))"
    fi
    wait "$host_pid" || fail "the host ended badly: $(last_message "$scratch/host-$name.log")"
    host_pid=""
    cat "$out/summary.txt" >>"$summary"
done

if [[ $docs -eq 1 ]]; then
    echo "== at rest and singing (silent and loud input at the same animation time)"
    top=()
    bottom=()
    for name in "${chosen[@]}"; do
        for input in silence loud; do
            write_ini "$(model_of "$name")" 1
            (cd "$plugin_folder" && exec wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes \
                "--$input" --virtual-clock --fast --frames 21 --save-frames "rest\\$name-$input" \
                --save-every 20) >"$scratch/$name-$input.log" 2>&1 ||
                fail "the host could not draw the $name at $input: $(last_message "$scratch/$name-$input.log")"
        done
        top+=("$plugin_folder/rest/$name-silence/frame_00020.png")
        bottom+=("$plugin_folder/rest/$name-loud/frame_00020.png")
    done
    convert \( "${top[@]}" +append \) \( "${bottom[@]}" +append \) -append "$scratch/rest-and-singing.png"
    mv "$scratch/rest-and-singing.png" "$out/rest-and-singing.png"
    echo "== frame rate by window size (${chosen[0]}, 300 frames as fast as possible)"
    for window in 0 1 2; do
        write_ini "$(model_of "${chosen[0]}")" "$window"
        (cd "$plugin_folder" && exec wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes \
            --wav heard.wav --fast --frames 300) >"$scratch/speed-$window.log" 2>&1 ||
            fail "the host could not run at window size $window: $(last_message "$scratch/speed-$window.log")"
        rate=$(tr -d '\r' <"$scratch/speed-$window.log" | sed -nE 's/.* ([0-9.]+) frames per second.*/\1/p' | tail -1)
        echo "window size $window, as fast as possible: $rate frames per second" >>"$summary"
    done
fi
cp "$summary" "$out/.summary.txt.partial"
mv "$out/.summary.txt.partial" "$out/summary.txt"
echo "== summary: $out/summary.txt"
cat "$summary"
