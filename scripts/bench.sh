#!/usr/bin/env bash
# Measures the system's speed: builds the benchmark program (release, TOBBLE_BENCH) and runs
# every case beside its floor (start-up on each crafted archive beside start-up on a plain one
# of the same size), then prints one table with each case's median time, its ratio to
# the floor measured in the same run, the allocations per frame and the target. Then runs the
# real vis_tobble.dll in the stand-in host under Wine (Mesa, a private Xvfb) as fast as it goes
# and prints the frame rate the host measures, for each character at each window size.
# Between the two: the native renderer alone at 1920 x 1080 (frames per second, output
# thrown away), and the video pipeline (renderer | FFmpeg, H.264 as the main job encodes)
# beside FFmpeg encoding the same raw frames from a file, in one run.
#
# Environment (all optional):
#   TOBBLE_BENCH_BUILD   native release build directory (default build/release)
#   TOBBLE_BENCH_WIN32   Windows build directory (default build/win32)
#   TOBBLE_BENCH_RUN     where the demo content, logs and results go (default build/bench-run)
#   TOBBLE_BENCH_REPS    repetitions of each benchmark; the median is reported (default 9)
#   TOBBLE_BENCH_FRAMES  frames of each host run (default 300)
#   TOBBLE_BENCH_VIDEO_FRAMES frames of each renderer and pipeline run (default 240, within the demo song)
#   TOBBLE_BENCH_VIDEO_REPS   repetitions of each pipeline and encoder run; the median is
#                             reported (default 3)
#   TOBBLE_BENCH_NO_HOST set to 1 to skip the host runs
#   WINEPREFIX           the Wine prefix (default build/bench-wineprefix)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
build=${TOBBLE_BENCH_BUILD:-build/release}
win32=${TOBBLE_BENCH_WIN32:-build/win32}
run=${TOBBLE_BENCH_RUN:-build/bench-run}
reps=${TOBBLE_BENCH_REPS:-9}
frames=${TOBBLE_BENCH_FRAMES:-300}
mkdir -p "$run"
run=$(cd "$run" && pwd)
status=0

source scripts/lib/x-session.sh
source scripts/lib/quiet-build.sh
trap end_x_session EXIT

echo "== build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBBLE_BENCH=ON \
    -DTOBBLE_SANITIZE=OFF >/dev/null
quiet_build "$build" "$run/build-native.log" tobble_bench tobble_demo tobble_render ||
    { echo "the build failed; its output is in $run/build-native.log"; exit 1; }

echo "== benchmarks ($reps repetitions each, median; $(nproc) cores)"
out="$run/bench.txt"
"$build/tests/bench/tobble_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_color=false --benchmark_out="$run/bench.json" --benchmark_out_format=json \
    >"$out" 2>&1 || status=1

table="$run/bench-table.txt"
# The console lines read "<case>/<subject>_median <time> <unit> <cpu> <unit> <n> key=value...",
# or "<case>/<subject> ERROR OCCURRED: '<why>'".
awk '
    function micros(value, unit) {
        if (unit == "ns") return value / 1000
        if (unit == "ms") return value * 1000
        if (unit == "s") return value * 1000000
        return value
    }
    # Counter values are printed with decimal k, M and G suffixes.
    function number(text) {
        if (text ~ /k$/) return substr(text, 1, length(text) - 1) * 1000
        if (text ~ /M$/) return substr(text, 1, length(text) - 1) * 1000000
        if (text ~ /G$/) return substr(text, 1, length(text) - 1) * 1000000000
        return text + 0
    }
    $2 == "ERROR" {
        name = $1
        failed[name] = substr($0, index($0, "ERROR"))
        seen[name] = 1
        next
    }
    # One repetition prints the run itself; more print the aggregates, of which the median
    # is taken.
    $1 ~ /^[A-Za-z]+\/[a-z]+(_median)?$/ && $3 ~ /^(ns|us|ms|s)$/ {
        name = $1
        median = sub(/_median$/, "", name)
        if (!median && (name in fromMedian)) next
        if (median) fromMedian[name] = 1
        time[name] = micros($2, $3)
        for (i = 7; i <= NF; ++i) {
            if (split($i, kv, "=") == 2) counter[name, kv[1]] = number(kv[2])
        }
        seen[name] = 1
    }
    END {
        # Case by case, subject by subject, whatever order the interleaved run took.
        count = 0
        caseCount = split("Frame FrameFloor Pose PoseFloor Light LightFloor Load LoadFloor " \
                          "Startup StartupFloor", cases, " ")
        subjectCount = split("scientist guard gman cast stress dearest streams commands parts " \
                             "frames textures", subjects, " ")
        for (c = 1; c <= caseCount; ++c) {
            for (s = 1; s <= subjectCount; ++s) {
                name = cases[c] "/" subjects[s]
                if (name in seen) order[++count] = name
            }
        }
        printf "%-11s %-10s %12s %12s %7s %7s %13s  %s\n", "case", "subject", "median us",
               "floor us", "ratio", "target", "allocs/frame", "result"
        status = 0
        for (n = 1; n <= count; ++n) {
            name = order[n]
            split(name, part, "/")
            if (part[1] ~ /Floor$/) continue
            floorName = part[1] "Floor/" part[2]
            target = ""
            if (name == "Frame/stress") target = 2.0
            else if (part[1] == "Frame") target = 2.5
            else if (name == "Load/cast") target = 3.0
            result = "-"
            ratio = "-"
            if ((name in failed) || (floorName in failed) || !(floorName in time)) {
                result = "ERROR " failed[name] " " failed[floorName]
                status = 1
            } else {
                ratio = sprintf("%.2f", time[name] / time[floorName])
                if (target != "") result = (ratio + 0 <= target) ? "met" : "MISSED"
            }
            allocs = "-"
            if ((name, "allocs_per_frame") in counter) {
                allocs = sprintf("%g", counter[name, "allocs_per_frame"])
                if (allocs + 0 != 0) { result = result ", ALLOCATES"; status = 1 }
            }
            printf "%-11s %-10s %12.1f %12.1f %7s %7s %13s  %s\n", part[1], part[2],
                   time[name], time[floorName], ratio,
                   (target == "" ? "-" : sprintf("%.1fx", target)), allocs, result
        }
        for (n = 1; n <= count; ++n) {
            name = order[n]
            if ((name, "check_steps") in counter) {
                printf "%s: archive %.0f KiB, check %.0f steps, frame %.0f steps when it stopped\n", name,
                       counter[name, "archive_bytes"] / 1024, counter[name, "check_steps"],
                       counter[name, "frame_steps"]
            }
        }
        for (n = 1; n <= count; ++n) {
            name = order[n]
            if ((name, "peak_heap_bytes") in counter) {
                printf "%s: heap at the peak %.0f KiB, kept after loading %.0f KiB\n", name,
                       counter[name, "peak_heap_bytes"] / 1024,
                       counter[name, "kept_heap_bytes"] / 1024
            }
        }
        exit status
    }' "$out" | tee "$table" || status=1

demo="$run/demo"
"$build/tools/demo/tobble_demo" "$demo"

video_frames=${TOBBLE_BENCH_VIDEO_FRAMES:-240}
video_reps=${TOBBLE_BENCH_VIDEO_REPS:-3}
render="$build/renderer/tobble_render"
render_args=(--game "$demo" --wav "$demo/song.wav" --size 1920x1080 --fps 30
    --frames "$video_frames")
# The main job's video encoding, from raw frames on standard input or in a file, with the song
# as the second input as the main job has it (FFmpeg then reads each input on a thread of its
# own); the sound ends with the frames.
encode() {
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s 1920x1080 -framerate 30 \
        -thread_queue_size 64 -i "$1" \
        -i "$demo/song.wav" -map 0:v:0 -map 1:a:0 -c:v libx264 -preset medium -crf 18 \
        -pix_fmt yuv420p -c:a aac -shortest -f mp4 "$run/bench-video.mp4"
}
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== renderer alone (tobble_render, 1920 x 1080, 4 samples, $video_frames frames, output thrown away)"
renderer_rates="$run/renderer-rates.txt"
printf "%-10s %s\n" "character" "frames per second" | tee "$renderer_rates"
for character in scientist guard g-man; do
    rate=$("$render" "${render_args[@]}" --character "$character" --video-out /dev/null 2>&1 |
        sed -nE 's/^rendered [0-9]+ frames at ([0-9.]+) frames per second$/\1/p')
    [[ -n "$rate" ]] || status=1
    printf "%-10s %s\n" "$character" "${rate:-failed}" | tee -a "$renderer_rates"
done

echo "== video pipeline (renderer | FFmpeg libx264 CRF 18 medium) beside FFmpeg alone on the same frames, median of $video_reps"
raw="$run/bench-frames.raw"
"$render" "${render_args[@]}" --character scientist --video-out "$raw" 2>/dev/null || status=1
seconds_since() { awk -v end="$(now)" -v start="$1" 'BEGIN { print end - start }'; }
# The same pipeline without antialiasing shows what the multisampling costs, and the file
# through a pipe what FFmpeg's reading from a pipe costs whoever writes into it.
pipeline_times=() plain_times=() encoder_times=() piped_times=()
for _ in $(seq "$video_reps"); do
    start=$(now)
    encode "$raw" || status=1
    encoder_times+=("$(seconds_since "$start")")
    start=$(now)
    cat "$raw" | encode - || status=1
    piped_times+=("$(seconds_since "$start")")
    start=$(now)
    "$render" "${render_args[@]}" --character scientist --video-out - 2>/dev/null | encode - ||
        status=1
    pipeline_times+=("$(seconds_since "$start")")
    start=$(now)
    "$render" "${render_args[@]}" --character scientist --antialias 0 --video-out - 2>/dev/null |
        encode - || status=1
    plain_times+=("$(seconds_since "$start")")
done
rm -f "$raw" "$run/bench-video.mp4"
encoder_s=$(printf '%s\n' "${encoder_times[@]}" | median)
pipeline_s=$(printf '%s\n' "${pipeline_times[@]}" | median)
plain_s=$(printf '%s\n' "${plain_times[@]}" | median)
piped_s=$(printf '%s\n' "${piped_times[@]}" | median)
pipeline_table="$run/pipeline.txt"
awk -v frames="$video_frames" -v encoder="$encoder_s" -v pipeline="$pipeline_s" \
    -v plain="$plain_s" -v piped="$piped_s" 'BEGIN {
    ratio = encoder / pipeline
    printf "FFmpeg alone from a file:          %6.1f frames per second (%.2f s)\n", frames / encoder, encoder
    printf "cat file | FFmpeg:                 %6.1f frames per second (%.2f s)\n", frames / piped, piped
    printf "renderer | FFmpeg:                 %6.1f frames per second (%.2f s)\n", frames / pipeline, pipeline
    printf "renderer --antialias 0 | FFmpeg:   %6.1f frames per second (%.2f s)\n", frames / plain, plain
    printf "pipeline / encoder alone:          %6.2f (target 0.80: %s)\n", ratio, (ratio >= 0.8 ? "met" : "MISSED")
    printf "without antialiasing:              %6.2f\n", encoder / plain
    printf "cat file | FFmpeg / encoder alone: %6.2f\n", encoder / piped
}' | tee "$pipeline_table"

[[ "${TOBBLE_BENCH_NO_HOST:-0}" == 1 ]] && exit $status

echo "== host frame rate (real DLL under Wine and Mesa, as fast as possible, $frames frames)"
[[ -f "$win32/CMakeCache.txt" ]] ||
    cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
quiet_build "$win32" "$run/build-win32.log" vis_tobble tobble_host ||
    { echo "the build failed; its output is in $run/build-win32.log"; exit 1; }

cp "$win32/bin/vis_tobble.dll" "$win32/bin/tobble_host.exe" "$run/"

start_private_xvfb "$run/xvfb.log" || { echo "Xvfb did not start"; exit 1; }
# Created with the display in place: a Wine session started without one cannot open windows.
use_wine_prefix "${WINEPREFIX:-$repo/build/bench-wineprefix}"

windows_path() { echo "Z:${1//\//\\}"; }
song=$(windows_path "$demo/song.wav")
characters=(scientist guard g-man)
sizes=("0 (small)" "1 (medium)" "2 (large)")
rates="$run/host-rates.txt"
printf "%-10s %-12s %s\n" "character" "window size" "frames per second" | tee "$rates"
for model in 0 1 2; do
    for size in 0 1 2; do
        printf '[Singing Tobble]\r\nxPos=40\r\nyPos=40\r\nsize=%s\r\nred=0\r\ngreen=128\r\nblue=128\r\nmodel=%s\r\nhead=0\r\nmouth=3\r\nhalflife_dir=%s\r\n' \
            "$size" "$model" "$(windows_path "$demo")" >"$run/tobble.ini"
        log="$run/host-${characters[$model]}-size$size.log"
        (cd "$run" && wine tobble_host.exe --dll vis_tobble.dll --wav "$song" --fast \
            --frames "$frames" --dismiss-boxes) >"$log" 2>&1 || true
        rate=$(tr -d '\r' <"$log" | sed -nE 's/.*: ([0-9.]+) frames per second/\1/p')
        printf "%-10s %-12s %s\n" "${characters[$model]}" "${sizes[$size]}" "${rate:-failed (see $log)}" |
            tee -a "$rates"
    done
done
echo "results: $table, $renderer_rates, $pipeline_table, $rates"
exit $status
