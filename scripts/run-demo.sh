#!/usr/bin/env bash
# The main job: a music video of a character singing a song, made by the real vis_tobble.dll.
#
#   scripts/run-demo.sh [SONG] [--game DIR] [--character NAME]...
#
# SONG is any audio file FFmpeg reads (default: the demo song); FFmpeg decodes it to the 16-bit
# PCM WAV that the stand-in host feeds the plug-in. --game DIR uses the game folder DIR (one
# holding valve/pak0.pak or valve/models/) instead of the demo characters, which are then left
# alone. --character picks scientist, guard or g-man (repeatable; default all three).
#
# For each character the host runs the DLL under Wine for the whole song on its virtual clock
# (frame i shows the moment i / fps, so the video is exact and nobody waits for real time) and
# hands every frame through a pipe to FFmpeg, which encodes build/run/<character>.mp4 (H.264,
# yuv420p, the song's audio in AAC, resampled only when AAC cannot carry the song's rate, ready
# for a browser) while a progress line shows how far it is.
# Then GIF previews, a few PNG stills, the characters at rest and singing, and the frame rate
# at each window size.
#
# The window shows on $DISPLAY when it is set, else on a private Xvfb that ends with the run.
# Environment: TOBBLE_DEMO_FPS (default 30); TOBBLE_BUILD_TAG (build in build/<tag>-release,
# build/<tag>-win32, build/<tag>-demo and build/<tag>-run instead of the preset folders and
# build/demo, build/run); TOBBLE_NATIVE_BUILD and TOBBLE_WIN32_BUILD (configured build folders
# to build the generator and the DLL and host in instead); TOBBLE_WINE_SESSION (a Wine prefix
# whose session the caller keeps running, used instead of a prefix and server of our own).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
caller=$PWD
cd "$repo"
fps=${TOBBLE_DEMO_FPS:-30}
tag=${TOBBLE_BUILD_TAG:+${TOBBLE_BUILD_TAG}-}
release="${TOBBLE_NATIVE_BUILD:-$repo/build/${tag}release}"
win32="${TOBBLE_WIN32_BUILD:-$repo/build/${tag}win32}"
demo="$repo/build/${tag}demo"
run="$repo/build/${tag}run"
all_characters=(scientist guard g-man) # index = the plug-in's model setting
stills_per_video=8
preview_seconds=10
preview_fps=5

usage() {
    sed -n '4p' "${BASH_SOURCE[0]}" | sed 's/^# *//'
}
# fail <text>: the one line that says why the run cannot go on.
fail() {
    echo "run-demo.sh: $*" >&2
    exit 1
}

# --- arguments, checked before anything is built or started
song=""
game=""
chosen=()
while [[ $# -gt 0 ]]; do
    case $1 in
    --game)
        [[ $# -ge 2 ]] || fail "--game needs a folder"
        game=$2
        shift 2
        ;;
    --character)
        [[ $# -ge 2 ]] || fail "--character needs a name: ${all_characters[*]}"
        [[ " ${all_characters[*]} " == *" $2 "* ]] ||
            fail "no character '$2'; the characters are ${all_characters[*]}"
        [[ " ${chosen[*]} " == *" $2 "* ]] || chosen+=("$2")
        shift 2
        ;;
    -h | --help)
        echo "usage: $(usage)"
        exit 0
        ;;
    -*) fail "unknown option $1; usage: $(usage)" ;;
    *)
        [[ -z "$song" ]] || fail "one song only, not both $song and $1"
        song=$1
        shift
        ;;
    esac
done
[[ ${#chosen[@]} -gt 0 ]] || chosen=("${all_characters[@]}")
# Paths are the caller's; messages name them as the caller did.
song_named=$song
game_named=$game
[[ -z "$song" || "$song" == /* ]] || song="$caller/$song"
[[ -z "$game" || "$game" == /* ]] || game="$caller/$game"

if [[ -n "$song" ]] && ! command -v ffprobe >/dev/null; then
    echo "== dependencies (FFmpeg reads the song)"
    scripts/install-deps.sh
fi

scratch=$(mktemp -d)
ffmpeg_pid=""
host_pid=""
partial_video=""
end_run() {
    for pid in $host_pid $ffmpeg_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [[ -z "$partial_video" ]] || rm -f "$partial_video"
    if declare -F end_x_session >/dev/null; then
        end_x_session
    fi
    rm -rf "$scratch"
}
trap end_run EXIT
# An interruption ends the run, and with it what the run started.
trap 'exit 130' INT TERM

# ffmpeg_reason <path> <FFmpeg's error output>: its last line without the path in front, and
# the component's line before it, if any, in brackets.
ffmpeg_reason() {
    local lines last detail
    lines=$(grep -v '^[[:space:]]*$' <<<"$2" || true)
    last=$(tail -1 <<<"$lines")
    last=${last#"$1: "}
    detail=$(tail -2 <<<"$lines" | head -n -1 | sed -nE 's/^\[([^ ]+) @ [^]]*\] *(.*)$/\1: \2/p')
    echo "$last${detail:+ ($detail)}"
}

# The song: FFmpeg must find an audio stream in it and decode it to 16-bit PCM (at most two
# channels, which is what the host feeds), at the song's own sample rate.
wav=""
if [[ -n "$song" ]]; then
    if ! found=$(ffprobe -v error -select_streams a -show_entries stream=channels \
        -of csv=p=0 -- "$song" 2>&1); then
        if [[ -f "$song" && ! -s "$song" ]]; then
            fail "cannot use the song $song_named: the file is empty; FFmpeg says:" \
                "$(ffmpeg_reason "$song" "$found")"
        fi
        fail "cannot use the song $song_named: FFmpeg cannot read it:" \
            "$(ffmpeg_reason "$song" "$found")"
    fi
    channels=$(head -1 <<<"$found" | tr -dc '0-9')
    if [[ -z "$channels" ]]; then
        format=$(ffprobe -v error -show_entries format=format_name -of csv=p=0 -- "$song" 2>&1)
        fail "cannot use the song $song_named: FFmpeg finds no audio stream in it" \
            "(it reads it as ${format:-nothing})"
    fi
    downmix=()
    [[ $channels -le 2 ]] || downmix=(-ac 2)
    wav="$scratch/song.wav"
    if ! ffmpeg -nostdin -v error -i "$song" -map 0:a:0 -vn -map_metadata -1 -c:a pcm_s16le \
        "${downmix[@]}" -f wav "$wav" 2>"$scratch/decode.log"; then
        fail "cannot use the song $song_named: FFmpeg cannot decode it:" \
            "$(ffmpeg_reason "$song" "$(cat "$scratch/decode.log")")"
    fi
    samples=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$wav")
    [[ "${samples:-0}" -gt 0 ]] || fail "cannot use the song $song_named: it holds no sound"
fi

if [[ -n "$game" ]]; then
    [[ -d "$game" ]] || fail "cannot use the game folder $game_named: there is no such folder"
    [[ -f "$game/valve/pak0.pak" || -d "$game/valve/models" ]] ||
        fail "cannot use the game folder $game_named: it holds neither valve/pak0.pak nor" \
            "valve/models/"
    game=$(cd "$game" && pwd)
fi

source scripts/lib/x-session.sh
source scripts/lib/quiet-build.sh

echo "== dependencies"
scripts/install-deps.sh

echo "== build"
if [[ -z "${TOBBLE_NATIVE_BUILD:-}" ]]; then
    if [[ -z "$tag" ]]; then
        cmake --preset release >/dev/null
    else
        cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
fi
if [[ ! -f "$win32/CMakeCache.txt" ]]; then
    if [[ -z "$tag" && -z "${TOBBLE_WIN32_BUILD:-}" ]]; then
        cmake --preset win32 >/dev/null
    else
        cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
    fi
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

generator=$(find "$release" -type f -executable -name tobble_demo | head -1)
[[ -n "$generator" ]] || { echo "tobble_demo was not built"; exit 1; }
demo_song=$demo/song.wav
if [[ -z "$game" ]]; then
    echo "== demo content"
    "$generator" "$demo"
    [[ -f "$demo/valve/pak0.pak" && -f "$demo/song.wav" ]] ||
        { echo "the generator left no $demo/valve/pak0.pak or song.wav"; exit 1; }
    game=$demo
elif [[ -z "$wav" ]]; then
    # Only the demo song, written apart so that the demo content stays as it is.
    "$generator" "$scratch/demo" >/dev/null
    demo_song=$scratch/demo/song.wav
fi
if [[ -n "$wav" ]]; then
    mv "$wav" "$run/song.wav"
else
    cp "$demo_song" "$run/song.wav"
fi
wav="$run/song.wav"

# Wine sees the Unix root as drive Z:.
windows_path() { echo "Z:${1//\//\\}"; }

cp "$win32/bin/vis_tobble.dll" "$win32/bin/tobble_host.exe" "$run/"

# The settings beside the DLL; the plug-in keeps halflife_dir when it saves its own.
write_ini() {
    local model=$1 size=$2
    printf '[Singing Tobble]\r\nxPos=40\r\nyPos=40\r\nsize=%s\r\nred=0\r\ngreen=128\r\nblue=128\r\nmodel=%s\r\nhead=0\r\nmouth=3\r\nhalflife_dir=%s\r\n' \
        "$size" "$model" "$(windows_path "$game")" >"$run/tobble.ini"
}

if [[ -z "${DISPLAY:-}" ]]; then
    start_private_xvfb "$run/xvfb.log" || { echo "Xvfb did not start"; exit 1; }
    echo "running on a private X display $DISPLAY"
else
    echo "running on the display $DISPLAY"
fi
if [[ -n "${TOBBLE_WINE_SESSION:-}" ]]; then
    export WINEPREFIX=$TOBBLE_WINE_SESSION
    source scripts/wine-env.sh
else
    # Created with the display in place: a Wine session started without one cannot open
    # windows.
    use_wine_prefix "$repo/build/${tag}demo-wineprefix"
    start_wine_session || { echo "the Wine server did not start"; exit 1; }
fi

song_path=$(windows_path "$wav")
rate=$(ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$wav")
samples=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$wav")
# The host's count: frame i starts at i / fps, and the last frame starts before the song ends.
frames=$(awk -v s="$samples" -v r="$rate" -v f="$fps" \
    'BEGIN { x = s * f / r; n = int(x); if (n < x) n++; print n }')
seconds=$(awk -v s="$samples" -v r="$rate" 'BEGIN { printf "%.2f", s / r }')
echo "song: ${song_named:-the demo song}, $seconds s at $rate Hz: $frames frames at $fps fps per character"
# AAC carries only these sample rates. The host reads a song at another rate as it is; only the
# videos' sound is resampled, to the lowest of these rates above the song's (which keeps all
# the song holds), or to the highest.
aac_rates=(8000 11025 12000 16000 22050 24000 32000 44100 48000 64000 88200 96000)
resample=()
if [[ " ${aac_rates[*]} " != *" $rate "* ]]; then
    sound_rate=${aac_rates[-1]}
    for carried in "${aac_rates[@]}"; do
        if [[ $carried -gt $rate ]]; then
            sound_rate=$carried
            break
        fi
    done
    resample=(-ar "$sound_rate")
    echo "the videos' sound is resampled from $rate Hz to $sound_rate Hz, since AAC does not carry $rate Hz"
fi

# host <log name> <host options...>: runs the host in the run folder, its output into the log.
host() {
    local name=$1
    shift
    (cd "$run" && wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes "$@") \
        >"$run/$name.log" 2>&1
}
rate_of() { sed -nE 's/.*: ([0-9.]+) frames per second/\1/p' "$run/$1.log"; }
model_of() {
    local i
    for i in "${!all_characters[@]}"; do
        if [[ ${all_characters[$i]} == "$1" ]]; then
            echo "$i"
        fi
    done
}
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# progress <name> <frames encoded> [final]: on a terminal one line that is redrawn in place;
# otherwise a plain line every five seconds and at the end. The time left comes from the pace
# since the first frame arrived (Wine's start-up is not counted in it).
progress() {
    local name=$1 encoded=$2 final=${3:-} now line
    now=$(now_ms)
    if [[ $encoded -gt 0 && -z "$first_ms" ]]; then
        first_ms=$now
        first_done=$encoded
    fi
    line="$name: frame $encoded of $frames, $(clock $(((now - start_ms) / 1000))) elapsed"
    if [[ -n "$final" ]]; then
        line+=", done"
    elif [[ -n "$first_ms" && $encoded -gt $first_done ]]; then
        line+=", about $(clock $(((frames - encoded) * (now - first_ms) / (encoded - first_done) / 1000 + 1))) left"
    fi
    if [[ -t 1 ]]; then
        printf '\r%s\033[K' "$line"
        [[ -z "$final" ]] || printf '\n'
    elif [[ -n "$final" || $((now - last_report_ms)) -ge 5000 ]]; then
        echo "$line"
        last_report_ms=$now
    fi
}

# video <character>: the host renders the whole song into a pipe read by FFmpeg, which encodes
# the MP4 with the song's audio; the host also saves a few stills.
video() {
    local name=$1 model
    model=$(model_of "$name")
    write_ini "$model" 1
    rm -rf "$run/stills/$name"
    mkdir -p "$run/stills"
    local pipe="$scratch/frames-$name" report="$scratch/progress-$name"
    local partial="$run/.$name.mp4"
    partial_video=$partial
    mkfifo "$pipe"
    : >"$report"
    # Odd sizes are cut to even ones, which yuv420p needs.
    ffmpeg -nostdin -v error -y -f image2pipe -framerate "$fps" -c:v ppm -i "$pipe" -i "$wav" \
        -map 0:v:0 -map 1:a:0 -vf 'crop=trunc(iw/2)*2:trunc(ih/2)*2' \
        -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a aac "${resample[@]}" -b:a 128k \
        -movflags +faststart -progress "$report" -stats_period 0.5 -f mp4 "$partial" \
        2>"$run/$name-ffmpeg.log" &
    ffmpeg_pid=$!
    (cd "$run" && exec wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes \
        --wav "$song_path" --fps "$fps" --frames "$frames" --fast --virtual-clock \
        --save-frames "stills\\$name" --save-every $(((frames + stills_per_video - 1) / stills_per_video)) \
        --video-out -) >"$pipe" 2>"$run/$name.log" &
    host_pid=$!
    local encoded
    start_ms=$(now_ms)
    first_ms=""
    first_done=0
    last_report_ms=$((start_ms - 5000))
    while kill -0 "$ffmpeg_pid" 2>/dev/null; do
        encoded=$(sed -n 's/^frame=\([0-9]*\)$/\1/p' "$report" | tail -1)
        progress "$name" "${encoded:-0}"
        sleep 0.5
    done
    local host_status=0 ffmpeg_status=0
    wait "$host_pid" || host_status=$?
    host_pid=""
    wait "$ffmpeg_pid" || ffmpeg_status=$?
    ffmpeg_pid=""
    if [[ $host_status -ne 0 || $ffmpeg_status -ne 0 ]]; then
        [[ ! -t 1 ]] || printf '\n'
        grep -h -E 'error|message box' "$run/$name.log" | head -5 || true
        head -5 "$run/$name-ffmpeg.log"
        echo "the $name video failed (host status $host_status, FFmpeg status $ffmpeg_status);" \
            "the logs are $run/$name.log and $run/$name-ffmpeg.log"
        exit 1
    fi
    progress "$name" "$frames" final
    mv "$partial" "$run/$name.mp4"
    partial_video=""
    # The preview: the first seconds, in time order.
    ffmpeg -nostdin -v error -y -t "$preview_seconds" -i "$run/$name.mp4" \
        -vf "fps=$preview_fps,split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=none" \
        -loop 0 \
        "$run/preview-$name.gif"
    echo "$name: $run/$name.mp4, $frames frames at $fps fps, rendered at $(rate_of "$name") frames per second" >>"$summary"
}

summary="$run/summary.txt"
: >"$summary"
rm -f "$run"/*.mp4 "$run"/preview-*.gif
for name in "${chosen[@]}"; do
    echo "== $name"
    video "$name"
done

echo "== at rest and singing (silent and loud input at the same animation time)"
top=()
bottom=()
for name in "${chosen[@]}"; do
    write_ini "$(model_of "$name")" 1
    for input in silence loud; do
        rm -rf "$run/stills/$name-$input"
        host "$name-$input" "--$input" --virtual-clock --fast --frames 21 \
            --save-frames "stills\\$name-$input" --save-every 20
    done
    top+=("$run/stills/$name-silence/frame_00020.png")
    bottom+=("$run/stills/$name-loud/frame_00020.png")
done
# Columns: the characters; top row at rest, bottom row singing.
convert \( "${top[@]}" +append \) \( "${bottom[@]}" +append \) -append \
    "$run/rest-and-singing.png"

first=${chosen[0]}
echo "== frame rate by window size ($first, 300 frames as fast as possible)"
for size in 0 1 2; do
    write_ini "$(model_of "$first")" "$size"
    host "speed-size$size" --wav "$song_path" --fast --frames 300
    echo "window size $size, as fast as possible: $(rate_of "speed-size$size") frames per second" |
        tee -a "$summary"
done
write_ini "$(model_of "$first")" 1

echo "== outputs"
for name in "${chosen[@]}"; do
    echo "video:    $run/$name.mp4"
done
for name in "${chosen[@]}"; do
    echo "preview:  $run/preview-$name.gif (the first $preview_seconds s)"
done
echo "stills:   $run/stills/<character>/frame_*.png ($stills_per_video through the song and the start-up frame)"
echo "at rest and singing: $run/rest-and-singing.png"
echo "logs:     $run/*.log; summary: $summary"
cat "$summary"
