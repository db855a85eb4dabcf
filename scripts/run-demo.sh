#!/usr/bin/env bash
# The main job: a music video of a character singing a song.
#
# By default the native renderer (tobble_render, the plug-in's own drawing code on an offscreen
# Mesa context, no X and no Wine) draws every frame of the song in full HD and FFmpeg encodes
# it with the song's sound. --plugin makes the videos through the real vis_tobble.dll in the
# stand-in host under Wine instead, at the plug-in's own window size. --help lists the options.
#
# Frame i shows the moment i / fps of the song (a virtual clock), so the video is exact and
# nobody waits for real time.
#
# Environment: TOBBLE_DEMO_FPS (the default for --fps); TOBBLE_BUILD_TAG (build in
# build/<tag>-release, build/<tag>-win32, build/<tag>-demo and write build/<tag>-run instead of
# the preset folders and build/demo, build/run); TOBBLE_NATIVE_BUILD and TOBBLE_WIN32_BUILD
# (configured build folders to build the renderer and generator, and the DLL and host, in
# instead); TOBBLE_WINE_SESSION (a Wine prefix whose session the caller keeps running, used
# instead of a prefix and server of our own).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
caller=$PWD
cd "$repo"
tag=${TOBBLE_BUILD_TAG:+${TOBBLE_BUILD_TAG}-}
release="${TOBBLE_NATIVE_BUILD:-$repo/build/${tag}release}"
win32="${TOBBLE_WIN32_BUILD:-$repo/build/${tag}win32}"
demo="$repo/build/${tag}demo"
default_out="build/${tag}run"
all_characters=(scientist guard g-man) # index = the plug-in's model setting
stills_per_video=8
preview_seconds=10
preview_fps=5
preview_width=480 # previews of larger videos are scaled down to this width

usage() {
    cat <<EOF
usage: scripts/run-demo.sh [options] [--] [SONG]

Makes one music video per character of SONG (any audio file FFmpeg reads; default: the demo
song), drawn in full HD by the native renderer: no X display and no Wine are needed.

  --character NAME    scientist, guard or g-man; repeatable (default: all three)
  --game DIR          the characters of the game folder DIR (the one holding valve/pak0.pak or
                      valve/models/, letter case ignored) instead of the demo characters
  --size WxH          the picture's size, even numbers from 64 to 3840 (default 1920x1080;
                      e.g. 1080x1920 upright or 1080x1080 square)
  --fps N             frames per second, 1 to 240 (default 30, or TOBBLE_DEMO_FPS)
  --background RRGGBB the background colour in hex (default 008080, the plug-in's)
  --head 1..4         the scientist's head (default 1)
  --mouth 0..9        how far the mouth opens, as the plug-in's dialog sets it (default 3)
  --transparent       WebM (VP9 with alpha, Opus sound) instead of MP4: the character over a
                      fully transparent background, for overlaying in a video editor
  --normalize         the mouth follows the song made louder or softer by FFmpeg's loudnorm,
                      for quiet or very loud material; the soundtrack stays as it is
  --plugin            the videos made by the real vis_tobble.dll in the stand-in host under
                      Wine (and an X display, a private Xvfb when DISPLAY is unset), at the
                      plug-in's window size (194x178): what the player itself shows
  --out DIR           the output folder (default $default_out)
  --docs              also the README's pictures: the characters at rest and singing, one HD
                      still in docs/, and the frame rates
  -h, --help          this text
  Options also take the form --option=value.

Outputs in the output folder (a run replaces only the characters it makes):
  <character>.mp4 (or .webm)   H.264 yuv420p and AAC, or VP9 with alpha and Opus
  preview-<character>.gif      the first $preview_seconds s at $preview_fps frames per second
  stills/<character>/          $stills_per_video PNG stills through the song (frame_<number>.png)
  song.wav                     the song as the character heard it (16-bit PCM)
  summary.txt, *.log           what was made and how fast; the programs' logs
  with --docs: rest-and-singing.png, docs/singing-hd.jpg
EOF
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
size=""
fps_given=""
background=""
head=""
mouth=""
transparent=0
plugin=0
out=""
docs=0
normalize=0
options_ended=0
while [[ $# -gt 0 ]]; do
    arg=$1
    shift
    if [[ $options_ended -eq 1 || $arg != -* || $arg == - ]]; then
        [[ -z "$song" ]] || fail "one song only, not both $song and $arg"
        [[ -n "$arg" ]] || fail "the song's name is empty"
        song=$arg
        continue
    fi
    name=$arg
    value=""
    inline=0
    if [[ $arg == --*=* ]]; then
        name=${arg%%=*}
        value=${arg#*=}
        inline=1
    fi
    case $name in
    --)
        options_ended=1
        ;;
    --game | --character | --size | --fps | --background | --head | --mouth | --out)
        if [[ $inline -eq 0 ]]; then
            [[ $# -ge 1 ]] || fail "$name needs a value; see --help"
            value=$1
            shift
        fi
        [[ -n "$value" ]] || fail "$name needs a value, not an empty one; see --help"
        case $name in
        --game) game=$value ;;
        --character)
            [[ " ${all_characters[*]} " == *" $value "* ]] ||
                fail "no character '$value'; the characters are ${all_characters[*]}"
            [[ " ${chosen[*]} " == *" $value "* ]] || chosen+=("$value")
            ;;
        --size) size=$value ;;
        --fps) fps_given=$value ;;
        --background) background=$value ;;
        --head) head=$value ;;
        --mouth) mouth=$value ;;
        --out) out=$value ;;
        esac
        ;;
    --transparent | --plugin | --docs | --normalize)
        [[ $inline -eq 0 ]] || fail "$name takes no value, not '$value'"
        case $name in
        --transparent) transparent=1 ;;
        --plugin) plugin=1 ;;
        --docs) docs=1 ;;
        --normalize) normalize=1 ;;
        esac
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *) fail "unknown option $arg; see --help" ;;
    esac
done
[[ ${#chosen[@]} -gt 0 ]] || chosen=("${all_characters[@]}")

# whole_number <text> <least> <most>: true when text is a whole number in that range.
whole_number() {
    [[ $1 =~ ^[0-9]{1,5}$ ]] && ((10#$1 >= $2 && 10#$1 <= $3))
}
if [[ -n "$fps_given" ]]; then
    whole_number "$fps_given" 1 240 || fail "--fps $fps_given: give a whole number from 1 to 240"
    fps=$((10#$fps_given))
elif [[ -n "${TOBBLE_DEMO_FPS+set}" ]]; then
    whole_number "$TOBBLE_DEMO_FPS" 1 240 ||
        fail "TOBBLE_DEMO_FPS=$TOBBLE_DEMO_FPS: give a whole number from 1 to 240"
    fps=$((10#$TOBBLE_DEMO_FPS))
else
    fps=30
fi
if [[ $plugin -eq 1 ]]; then
    [[ -z "$size" ]] || fail "--size does not go with --plugin: the plug-in draws at its window's size"
    [[ $transparent -eq 0 ]] || fail "--transparent does not go with --plugin: the plug-in's window has no transparency"
fi
size=${size:-1920x1080}
width=${size%%x*}
height=${size#*x}
if [[ ! $size =~ ^[0-9]+x[0-9]+$ ]] || ! whole_number "$width" 64 3840 ||
    ! whole_number "$height" 64 3840 || ((10#$width % 2 || 10#$height % 2)); then
    fail "--size $size: give WxH, each an even number from 64 to 3840, e.g. 1920x1080"
fi
width=$((10#$width))
height=$((10#$height))
background=${background:-008080}
[[ $background =~ ^[0-9A-Fa-f]{6}$ ]] ||
    fail "--background $background: give a colour as six hex digits RRGGBB, e.g. 008080"
head=${head:-1}
[[ $head =~ ^[1-4]$ ]] || fail "--head $head: give a head from 1 to 4"
mouth=${mouth:-3}
[[ $mouth =~ ^[0-9]$ ]] || fail "--mouth $mouth: give a mouth scale from 0 to 9"
[[ -n "$out" ]] || out=$default_out

# Paths are the caller's; messages name them as the caller did.
song_named=$song
game_named=$game
out_named=$out
[[ -z "$song" || "$song" == /* ]] || song="$caller/$song"
[[ -z "$game" || "$game" == /* ]] || game="$caller/$game"
if [[ "$out" != /* ]]; then
    # The default is the repository's; a folder given is the caller's.
    [[ "$out" == "$default_out" ]] && out="$repo/$out" || out="$caller/$out"
fi
[[ ! -e "$out" || -d "$out" ]] || fail "cannot use the output folder $out_named: it is not a folder"

if [[ -n "$song" ]] && ! command -v ffprobe >/dev/null; then
    echo "== dependencies (FFmpeg reads the song)"
    scripts/install-deps.sh
fi

scratch=$(mktemp -d)
ffmpeg_pid=""
producer_pid=""
partial_files=()
end_run() {
    for pid in $producer_pid $ffmpeg_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ ${#partial_files[@]} -gt 0 ]]; then
        rm -rf "${partial_files[@]}"
    fi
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
    lines=$(tr -d '\r' <<<"$2" | grep -v '^[[:space:]]*$' || true)
    last=$(tail -1 <<<"$lines")
    last=${last#"$1: "}
    detail=$(tail -2 <<<"$lines" | head -n -1 | sed -nE 's/^\[([^ ]+) @ [^]]*\] *(.*)$/\1: \2/p')
    echo "$last${detail:+ ($detail)}"
}

# probe <field> <file>: one value of the first stream that ffprobe reports, its warnings and
# errors kept apart in $scratch/probe.log.
probe() {
    ffprobe -v error -show_entries "stream=$1" -of csv=p=0 -- "$2" 2>"$scratch/probe.log" |
        head -1 | tr -d '\r'
}

# The song: FFmpeg must find an audio stream in it and decode it to 16-bit PCM (at most two
# channels, which is what the plug-in is fed), at the song's own sample rate.
wav=""
if [[ -n "$song" ]]; then
    if ! found=$(ffprobe -v error -select_streams a -show_entries stream=channels \
        -of csv=p=0 -- "$song" 2>"$scratch/probe.log"); then
        said=$(cat "$scratch/probe.log")
        if [[ -f "$song" && ! -s "$song" ]]; then
            fail "cannot use the song $song_named: the file is empty; FFmpeg says:" \
                "$(ffmpeg_reason "$song" "$said")"
        fi
        fail "cannot use the song $song_named: FFmpeg cannot read it:" \
            "$(ffmpeg_reason "$song" "$said")"
    fi
    channels=$(head -1 <<<"$found" | tr -dc '0-9')
    if [[ -z "$channels" ]]; then
        format=$(ffprobe -v error -show_entries format=format_name -of csv=p=0 -- "$song" \
            2>/dev/null | tr -d '\r')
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
    samples=$(probe duration_ts "$wav")
    [[ "${samples:-0}" -gt 0 ]] || fail "cannot use the song $song_named: it holds no sound"
fi

[[ -z "$game" || -d "$game" ]] || fail "cannot use the game folder $game_named: there is no such folder"
[[ -z "$game" ]] || game=$(cd "$game" && pwd)

# One run at a time per set of build folders (the builds, the demo content and the Wine prefix
# are shared), and per output folder: a second one refuses at once. Programs the run starts do
# not keep the locks.
mkdir -p "$repo/build"
exec 9>"$repo/build/.${tag}run-demo.lock"
flock -n 9 || fail "a run is in progress with the builds in build/ (build tag '${TOBBLE_BUILD_TAG:-}');" \
    "wait for it to end"

source scripts/lib/x-session.sh
source scripts/lib/quiet-build.sh

# configure_native: the native release build folder, configured unless the caller gave one.
configure_native() {
    [[ -z "${TOBBLE_NATIVE_BUILD:-}" ]] || return 0
    if [[ -z "$tag" ]]; then
        cmake --preset release >/dev/null 9>&-
    else
        cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null 9>&-
    fi
}

# The game folder holds the archive (an archive wins over loose files, as in the plug-in) or the
# loose model files, and each chosen character's model in it: the renderer answers, reading the
# folder and the archive as it does when it draws. Quiet, so that a refusal is one line.
if [[ -n "$game" ]]; then
    scripts/install-deps.sh >"$scratch/deps.log" 2>&1 9>&- ||
        fail "installing the dependencies failed: $(tail -1 "$scratch/deps.log")"
    configure_native
    quiet_build "$release" "$scratch/build-check.log" tobble_render 9>&- >/dev/null ||
        fail "building tobble_render failed: $(grep -m1 -E 'error' "$scratch/build-check.log")"
    checker=$(find "$release" -type f -executable -name tobble_render | head -1)
    [[ -n "$checker" ]] || fail "tobble_render was not built"
    reason=$("$checker" --check-game "$game" "${chosen[@]}" 2>/dev/null 9>&-) ||
        fail "cannot use the game folder $game_named: ${reason:-the renderer could not look}"
fi

echo "== dependencies"
scripts/install-deps.sh 9>&-

needs_wine=$plugin
echo "== build"
configure_native

mkdir -p "$out"
out=$(cd "$out" && pwd)
exec 8>"$out/.run-demo.lock"
flock -n 8 || fail "a run is in progress in $out_named; wait for it to end or choose another --out"

if [[ $needs_wine -eq 1 && ! -f "$win32/CMakeCache.txt" ]]; then
    if [[ -z "$tag" && -z "${TOBBLE_WIN32_BUILD:-}" ]]; then
        cmake --preset win32 >/dev/null 8>&- 9>&-
    else
        cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null 8>&- 9>&-
    fi
fi
# build <folder> <targets...>: quiet unless it fails.
build() {
    local log="$out/build-$(basename "$1").log"
    quiet_build "$1" "$log" "${@:2}" 8>&- 9>&- ||
        fail "building ${*:2} failed; the whole output is in $log"
}
if [[ $plugin -eq 1 ]]; then
    build "$release" tobble_demo
    build "$win32" vis_tobble tobble_host
else
    build "$release" tobble_demo tobble_render
    renderer=$(find "$release" -type f -executable -name tobble_render | head -1)
    [[ -n "$renderer" ]] || fail "tobble_render was not built"
fi

generator=$(find "$release" -type f -executable -name tobble_demo | head -1)
[[ -n "$generator" ]] || fail "tobble_demo was not built"
demo_song=$demo/song.wav
if [[ -z "$game" ]]; then
    echo "== demo content"
    "$generator" "$demo"
    [[ -f "$demo/valve/pak0.pak" && -f "$demo/song.wav" ]] ||
        fail "the generator left no $demo/valve/pak0.pak or song.wav"
    game=$demo
elif [[ -z "$wav" ]]; then
    # Only the demo song, written apart so that the demo content stays as it is.
    "$generator" "$scratch/demo" >/dev/null
    demo_song=$scratch/demo/song.wav
fi
if [[ -n "$wav" ]]; then
    mv "$wav" "$out/song.wav"
else
    cp "$demo_song" "$out/song.wav"
fi
wav="$out/song.wav"

rate=$(probe sample_rate "$wav")
samples=$(probe duration_ts "$wav")
song_channels=$(probe channels "$wav")
# The host's count: frame i starts at i / fps, and the last frame starts before the song ends.
frames=$(awk -v s="$samples" -v r="$rate" -v f="$fps" \
    'BEGIN { x = s * f / r; n = int(x); if (n < x) n++; print n }')
seconds=$(awk -v s="$samples" -v r="$rate" 'BEGIN { printf "%.2f", s / r }')
if [[ $plugin -eq 1 ]]; then
    picture="the plug-in's window"
else
    picture="${width}x$height"
fi
echo "song: ${song_named:-the demo song}, $seconds s at $rate Hz: $frames frames at $fps fps per character, $picture"

# The mouth's input: the song itself, or FFmpeg's loudness-normalised version of it at the
# song's own rate and channels, so that its samples line up with the song's.
loudness_wav=$wav
if [[ $normalize -eq 1 ]]; then
    loudness_wav="$scratch/normalized.wav"
    ffmpeg -nostdin -v error -i "$wav" -af loudnorm=I=-14:TP=-1:LRA=11 -ar "$rate" \
        -ac "$song_channels" -c:a pcm_s16le -f wav "$loudness_wav" 2>"$out/normalize.log" ||
        fail "FFmpeg could not normalise the song: $(ffmpeg_reason "$wav" "$(cat "$out/normalize.log")")"
    echo "the mouth follows the song normalised by FFmpeg's loudnorm; the soundtrack is the song as it is"
fi

# The sound: AAC carries only these sample rates. The song is read at its own rate; only the
# videos' sound is resampled, to the lowest of these rates above the song's (which keeps all
# the song holds), or to the highest. Opus resamples by itself.
resample=()
if [[ $transparent -eq 0 ]]; then
    aac_rates=(8000 11025 12000 16000 22050 24000 32000 44100 48000 64000 88200 96000)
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
fi

# --- the Wine side, for --plugin: the DLL, the host, the settings and links to the song and the
# game in a folder of the run whose path is plain ASCII, since the plug-in reads its paths in
# the ANSI code page.
plugin_folder="$scratch/plugin"
windows_path() { echo "Z:${1//\//\\}"; } # Wine sees the Unix root as drive Z:
if [[ $plugin -eq 1 ]]; then
    mkdir -p "$plugin_folder/stills" "$plugin_folder/rest"
    cp "$win32/bin/vis_tobble.dll" "$win32/bin/tobble_host.exe" "$plugin_folder/"
    ln -s "$game" "$plugin_folder/game"
    ln -s "$wav" "$plugin_folder/song.wav"
    ln -s "$loudness_wav" "$plugin_folder/heard.wav"
fi
# The settings beside the DLL; the plug-in keeps halflife_dir when it saves its own.
write_ini() {
    local model=$1 size=$2
    printf '[Singing Tobble]\r\nxPos=40\r\nyPos=40\r\nsize=%s\r\nred=%d\r\ngreen=%d\r\nblue=%d\r\nmodel=%s\r\nhead=%d\r\nmouth=%s\r\nhalflife_dir=%s\r\n' \
        "$size" "0x${background:0:2}" "0x${background:2:2}" "0x${background:4:2}" "$model" \
        $((head - 1)) "$mouth" "$(windows_path "$plugin_folder/game")" >"$plugin_folder/tobble.ini"
}
start_wine() {
    if [[ -z "${DISPLAY:-}" ]]; then
        start_private_xvfb "$out/xvfb.log" || fail "Xvfb did not start"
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
        use_wine_prefix "$repo/build/${tag}demo-wineprefix" || fail "the Wine prefix could not be made"
        start_wine_session || fail "the Wine server did not start"
    fi
}
if [[ $needs_wine -eq 1 ]]; then
    start_wine 8>&- 9>&-
fi

# host <log> <host options...>: runs the host in the plug-in's folder, its output into the log.
host() {
    local log=$1
    shift
    (cd "$plugin_folder" && exec wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes "$@") \
        >"$log" 2>&1 8>&- 9>&-
}
# rate_of <log>: the frame rate a host's or the renderer's log reports.
rate_of() { tr -d '\r' <"$1" | sed -nE 's/.* ([0-9.]+) frames per second.*/\1/p' | tail -1; }
# last_message <log>: the last line a program wrote, without carriage returns.
last_message() {
    local said
    said=$(tr -d '\r' <"$1" | grep -v '^[[:space:]]*$' | tail -1 || true)
    echo "${said:-nothing}"
}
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
# since the first frame arrived (the producer's start-up is not counted in it).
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

# stop <pid>: ends a program the run started and collects it.
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# watch <name> <producer's name> <producer's log> <FFmpeg's log> <report>: waits for the
# producer of the frames and FFmpeg, showing the progress. When either ends early, or FFmpeg
# ends while the producer still runs (it may never get past opening the pipe), the other is
# ended within a few seconds and the run fails with one line naming the program and its last
# message.
watch() {
    local name=$1 producer=$2 producer_log=$3 ffmpeg_log=$4 report=$5
    local producer_status="" ffmpeg_status="" lone_since="" first_failed="" encoded
    start_ms=$(now_ms)
    first_ms=""
    first_done=0
    last_report_ms=$((start_ms - 5000))
    while [[ -z "$producer_status" || -z "$ffmpeg_status" ]]; do
        if [[ -z "$producer_status" ]] && ! kill -0 "$producer_pid" 2>/dev/null; then
            if wait "$producer_pid"; then producer_status=0; else producer_status=$?; fi
            producer_pid=""
        fi
        if [[ -z "$ffmpeg_status" ]] && ! kill -0 "$ffmpeg_pid" 2>/dev/null; then
            if wait "$ffmpeg_pid"; then ffmpeg_status=0; else ffmpeg_status=$?; fi
            ffmpeg_pid=""
        fi
        local ended="" status=0 log=""
        # The one that failed first is named; when both are seen at once, the producer, unless
        # it only stopped because its reader went away (the renderer's status 3).
        if [[ -n "$producer_status" && $producer_status -ne 0 && -z "$first_failed" &&
            ($producer_status -ne 3 || "$ffmpeg_status" == "" || "$ffmpeg_status" == 0) ]]; then
            first_failed=producer
        elif [[ -n "$ffmpeg_status" && $ffmpeg_status -ne 0 && -z "$first_failed" ]]; then
            first_failed=ffmpeg
        fi
        if [[ $first_failed == ffmpeg ]]; then
            ended="FFmpeg" status=$ffmpeg_status log=$ffmpeg_log
        elif [[ $first_failed == producer ]]; then
            ended=$producer status=$producer_status log=$producer_log
        elif [[ -n "$ffmpeg_status" && -z "$producer_status" ]]; then
            lone_since=${lone_since:-$(now_ms)}
            if (($(now_ms) - lone_since > 3000)); then
                ended="FFmpeg" log=$ffmpeg_log
            fi
        fi
        if [[ -n "$ended" ]]; then
            [[ -z "$producer_pid" ]] || stop "$producer_pid"
            [[ -z "$ffmpeg_pid" ]] || stop "$ffmpeg_pid"
            producer_pid=""
            ffmpeg_pid=""
            [[ ! -t 1 ]] || printf '\n'
            fail "$ended ended before the $name video was done (status $status): $(last_message "$log");" \
                "the logs are $producer_log and $ffmpeg_log"
        fi
        encoded=$(sed -n 's/^frame=\([0-9]*\)$/\1/p' "$report" 2>/dev/null | tail -1)
        progress "$name" "${encoded:-0}"
        sleep 0.2
    done
    progress "$name" "$frames" final
}

if [[ $transparent -eq 1 ]]; then
    extension=webm
    pixels=rgba
    pixel_bytes=4
    encoding=(-c:v libvpx-vp9 -pix_fmt yuva420p -crf 24 -b:v 0 -deadline good -cpu-used 4
        -row-mt 1 -c:a libopus -b:a 128k -f webm)
    # FFmpeg's own VP9 decoder drops the alpha channel; libvpx's keeps it.
    decoding=(-c:v libvpx-vp9)
else
    extension=mp4
    pixels=rgb24
    pixel_bytes=3
    encoding=(-c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a aac "${resample[@]}"
        -b:a 128k -movflags +faststart -f mp4)
    decoding=()
fi
if [[ $plugin -eq 1 ]]; then
    extension=mp4
fi
renderer_options=(--size "${width}x$height" --fps "$fps" --background "$background" --head "$head"
    --mouth "$mouth")
[[ $transparent -eq 0 ]] || renderer_options+=(--transparent)

# video <character>: the renderer (or the host with the DLL) draws the whole song into a pipe
# read by FFmpeg, which encodes the video with the song's sound; then its preview and stills.
# Everything is made beside the outputs first and replaces the character's earlier outputs
# only once it is complete.
video() {
    local name=$1 model made="$scratch/made-$1"
    model=$(model_of "$name")
    mkdir -p "$made/stills"
    local pipe="$scratch/frames-$name" report="$scratch/progress-$name"
    local partial="$out/.$name.$extension" log="$out/$name.log" ffmpeg_log="$out/$name-ffmpeg.log"
    partial_files+=("$partial")
    mkfifo "$pipe"
    : >"$report"
    local every=$(((frames + stills_per_video - 1) / stills_per_video))
    local producer
    if [[ $plugin -eq 1 ]]; then
        producer="the host"
        write_ini "$model" 1
        # Odd sizes are cut to even ones, which yuv420p needs.
        ffmpeg -nostdin -v error -y -f image2pipe -framerate "$fps" -c:v ppm -i "$pipe" -i "$wav" \
            -map 0:v:0 -map 1:a:0 -vf 'crop=trunc(iw/2)*2:trunc(ih/2)*2' "${encoding[@]}" \
            -progress "$report" -stats_period 0.5 "$partial" 2>"$ffmpeg_log" 8>&- 9>&- &
        ffmpeg_pid=$!
        (cd "$plugin_folder" && exec wine tobble_host.exe --dll vis_tobble.dll --dismiss-boxes \
            --wav heard.wav --fps "$fps" --frames "$frames" --fast --virtual-clock \
            --save-frames "stills\\$name" --save-every "$every" \
            --video-out -) >"$pipe" 2>"$log" 8>&- 9>&- &
        producer_pid=$!
    else
        producer="the renderer"
        ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt "$pixels" -s "${width}x$height" \
            -framerate "$fps" -thread_queue_size 64 -i "$pipe" -i "$wav" -map 0:v:0 -map 1:a:0 \
            "${encoding[@]}" -progress "$report" -stats_period 0.5 "$partial" \
            2>"$ffmpeg_log" 8>&- 9>&- &
        ffmpeg_pid=$!
        "$renderer" --game "$game" --wav "$wav" --loudness-wav "$loudness_wav" \
            --character "$name" --frames "$frames" "${renderer_options[@]}" --video-out - \
            >"$pipe" 2>"$log" 8>&- 9>&- &
        producer_pid=$!
    fi
    watch "$name" "$producer" "$log" "$ffmpeg_log" "$report"

    if [[ $plugin -eq 1 ]]; then
        mv "$plugin_folder/stills/$name"/* "$made/stills/"
    else
        # The stills through the song, named by their frame numbers as the host names them.
        ffmpeg -nostdin -v error "${decoding[@]}" -i "$partial" \
            -vf "select=not(mod(n\\,$every))" -fps_mode passthrough -frame_pts 1 \
            "$made/stills/frame_%05d.png" 8>&- 9>&-
    fi
    # The preview: the first seconds, in time order.
    ffmpeg -nostdin -v error -y -t "$preview_seconds" "${decoding[@]}" -i "$partial" \
        -vf "fps=$preview_fps,scale='min($preview_width,iw)':-2,split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=none" \
        -loop 0 "$made/preview.gif" 8>&- 9>&-

    rm -rf "$out/$name.mp4" "$out/$name.webm" "$out/preview-$name.gif" "$out/stills/$name"
    mkdir -p "$out/stills"
    mv "$partial" "$out/$name.$extension"
    mv "$made/preview.gif" "$out/preview-$name.gif"
    mv "$made/stills" "$out/stills/$name"
    echo "$name: $out/$name.$extension, $frames frames at $fps fps, $picture, rendered at $(rate_of "$log") frames per second" >>"$summary"
}

summary="$scratch/summary.txt"
: >"$summary"
for name in "${chosen[@]}"; do
    echo "== $name"
    video "$name"
done

if [[ $docs -eq 1 ]]; then
    echo "== at rest and singing (silent and loud input at the same animation time)"
    top=()
    bottom=()
    rest="$scratch/rest"
    mkdir -p "$rest"
    if [[ $plugin -eq 0 ]]; then
        # 21 frames of silence and of a full-scale square wave, as the host's --silence and --loud.
        ffmpeg -nostdin -v error -f lavfi -i "anullsrc=r=44100:cl=mono" -t 1 -c:a pcm_s16le \
            "$rest/silence.wav" 8>&- 9>&-
        ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='if(lt(mod(t*441\\,1)\\,0.5)\\,0.999\\,-0.999)':s=44100" \
            -t 1 -c:a pcm_s16le "$rest/loud.wav" 8>&- 9>&-
    fi
    for name in "${chosen[@]}"; do
        for input in silence loud; do
            picture_file="$rest/$name-$input.png"
            if [[ $plugin -eq 1 ]]; then
                write_ini "$(model_of "$name")" 1
                host "$out/$name-$input.log" "--$input" --virtual-clock --fast --frames 21 \
                    --save-frames "rest\\$name-$input" --save-every 20 ||
                    fail "the host could not draw the $name at $input: $(last_message "$out/$name-$input.log")"
                mv "$plugin_folder/rest/$name-$input/frame_00020.png" "$picture_file"
            else
                "$renderer" --game "$game" --wav "$rest/$input.wav" --character "$name" \
                    --frames 21 "${renderer_options[@]}" --video-out - 2>"$out/$name-$input.log" \
                    8>&- 9>&- | tail -c $((width * height * pixel_bytes)) |
                    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt "$pixels" -s "${width}x$height" -i - \
                        -vf "crop='min(iw,ih)':ih,scale=-2:'min(360,ih)'" "$picture_file" 8>&- 9>&- ||
                    fail "the renderer could not draw the $name at $input: $(last_message "$out/$name-$input.log")"
            fi
        done
        top+=("$rest/$name-silence.png")
        bottom+=("$rest/$name-loud.png")
    done
    # Columns: the characters; top row at rest, bottom row singing.
    convert \( "${top[@]}" +append \) \( "${bottom[@]}" +append \) -append \
        "$scratch/rest-and-singing.png"
    mv "$scratch/rest-and-singing.png" "$out/rest-and-singing.png"

    first=${chosen[0]}
    if [[ $plugin -eq 1 ]]; then
        echo "== frame rate by window size ($first, 300 frames as fast as possible)"
        for window in 0 1 2; do
            write_ini "$(model_of "$first")" "$window"
            host "$out/speed-size$window.log" --wav song.wav --fast --frames 300 ||
                fail "the host could not run at window size $window: $(last_message "$out/speed-size$window.log")"
            echo "window size $window, as fast as possible: $(rate_of "$out/speed-size$window.log") frames per second" >>"$summary"
        done
    else
        echo "== frame rate of the renderer alone ($first, ${width}x$height, 300 frames)"
        "$renderer" --game "$game" --wav "$wav" --character "$first" --frames 300 \
            "${renderer_options[@]}" --video-out /dev/null 2>"$out/speed-renderer.log" 8>&- 9>&- ||
            fail "the renderer could not run: $(last_message "$out/speed-renderer.log")"
        echo "the renderer alone at ${width}x$height: $(rate_of "$out/speed-renderer.log") frames per second" >>"$summary"

        # One still for the README: the first character at the song's loudest moment.
        loudest=$(ffmpeg -nostdin -v error -i "$wav" -af "asetnsamples=n=$((rate / fps)),astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-" \
            -f null - 2>/dev/null | tr -d '\r' |
            awk -F'[ =:]+' '/pts_time/ { t = $NF } /RMS_level/ { if ($NF != "-inf" && (best == "" || $NF + 0 > best)) { best = $NF + 0; at = t } } END { print at + 0 }')
        ffmpeg -nostdin -v error -y -ss "$loudest" "${decoding[@]}" -i "$out/$first.$extension" \
            -frames:v 1 -q:v 3 "$scratch/singing-hd.jpg" 8>&- 9>&-
        mv "$scratch/singing-hd.jpg" "$repo/docs/singing-hd.jpg"
        echo "the README's HD still: $repo/docs/singing-hd.jpg ($first at $loudest s)" >>"$summary"
    fi
fi
mv "$summary" "$out/summary.txt"
summary="$out/summary.txt"

echo "== outputs"
for name in "${chosen[@]}"; do
    echo "video:    $out/$name.$extension"
done
for name in "${chosen[@]}"; do
    echo "preview:  $out/preview-$name.gif (the first $preview_seconds s)"
done
echo "stills:   $out/stills/<character>/frame_*.png ($stills_per_video through the song)"
[[ $docs -eq 0 ]] || echo "at rest and singing: $out/rest-and-singing.png"
echo "logs:     $out/*.log; summary: $summary"
cat "$summary"
