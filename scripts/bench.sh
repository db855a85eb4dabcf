#!/usr/bin/env bash
# Measures the system's speed: builds the benchmark program (release, TOBBLE_BENCH) and runs
# every case beside its floor (start-up on each crafted archive beside start-up on a plain one
# of the same size), then prints one table with each case's median time, its ratio to
# the floor measured in the same run, the allocations per frame and the target. Then runs the
# real vis_tobble.dll in the stand-in host under Wine (Mesa, a private Xvfb) as fast as it goes
# and prints the frame rate the host measures, for each character at each window size.
# Between the two: tobble-video's drawing alone at 1920 x 1080 (frames per second and processor
# time, frames thrown away) with each antialiasing, and its whole job (MP4, preview, stills;
# then WebM with --transparent) beside FFmpeg encoding the same raw frames from a file with the
# same settings, in one run, with each job's peak memory. The job with the default
# antialiasing must reach 0.8 of the encoder alone, and --transparent take at most twice as
# long as the MP4: a line says OK or MISSED.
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
#   TOBBLE_BENCH_NO_MICRO set to 1 to skip the benchmark program's cases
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
quiet_build "$build" "$run/build-native.log" tobble_bench tobble_demo tobble-video ||
    { echo "the build failed; its output is in $run/build-native.log"; exit 1; }

table="$run/bench-table.txt"
if [[ "${TOBBLE_BENCH_NO_MICRO:-0}" != 1 ]]; then
echo "== benchmarks ($reps repetitions each, median; $(nproc) cores)"
out="$run/bench.txt"
"$build/tests/bench/tobble_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_color=false --benchmark_out="$run/bench.json" --benchmark_out_format=json \
    >"$out" 2>&1 || status=1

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
fi

demo="$run/demo"
"$build/tools/demo/tobble_demo" "$demo"

video_frames=${TOBBLE_BENCH_VIDEO_FRAMES:-240}
video_reps=${TOBBLE_BENCH_VIDEO_REPS:-3}
program="$build/renderer/tobble-video"
fps=30
# The song cut to the frames measured, so that the program's job and the encoder alone have
# the same length of sound.
song="$run/bench-song.wav"
ffmpeg -nostdin -v error -y -i "$demo/song.wav" -t "$(awk -v n="$video_frames" -v f="$fps" 'BEGIN { print n / f }')" \
    "$song"
common=(--game "$demo" --character scientist --size 1920x1080 --fps "$fps" --frames "$video_frames")
# timed <file> <command...>: runs the command with its wall time, processor time (user and
# system, every thread) and peak resident memory written to the file as "seconds cpu kB".
timed() {
    local file=$1
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$file.time" "$@" || return 1
    awk '{ print $1, $2 + $3, $4 }' "$file.time" >"$file"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { awk -v n="$2" '{ print $n }' "$1"; }
# The main job's video encoding from raw frames in a file, with the song as the second input,
# as the program encodes: H.264 CRF 18 preset medium, yuv420p, AAC.
raw="$run/bench-frames.raw"
encoder=(ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s 1920x1080 -framerate "$fps"
    -thread_queue_size 64 -i "$raw" -i "$song" -map 0:v:0 -map 1:a:0 -c:v libx264 -preset medium
    -crf 18 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest -movflags +faststart -f mp4
    "$run/bench-encoder.mp4")

echo "== the drawing alone (tobble-video --raw-frames /dev/null, 1920 x 1080, $video_frames frames)"
renderer_rates="$run/renderer-rates.txt"
printf "%-10s %-15s %18s %22s\n" "character" "antialias" "frames per second" "processor ms per frame" |
    tee "$renderer_rates"
drawing() { # <character> <method or "default">
    local character=$1 method=$2 options=() line
    [[ "$method" == default ]] || options=(--antialias "$method")
    timed "$run/drawing.txt" "$program" --game "$demo" --character "$character" \
        --size 1920x1080 --fps "$fps" --frames "$video_frames" "${options[@]}" \
        --raw-frames /dev/null "$demo/song.wav" 2>"$run/drawing.log" || { status=1; return; }
    line=$(sed -nE 's/^rendered [0-9]+ frames at ([0-9.]+) frames per second, antialiasing ([a-z]+)$/\1 \2/p' \
        "$run/drawing.log")
    [[ -n "$line" ]] || { status=1; line="failed -"; }
    read -r rate used <<<"$line"
    [[ "$method" == default ]] && method="default ($used)"
    printf "%-10s %-15s %18s %22.1f\n" "$character" "$method" "$rate" \
        "$(awk -v c="$(field "$run/drawing.txt" 2)" -v n="$video_frames" 'BEGIN { print c / n * 1000 }')" |
        tee -a "$renderer_rates"
}
for method in msaa fxaa none; do drawing scientist "$method"; done
for character in scientist guard g-man; do drawing "$character" default; done

echo "== the whole job (tobble-video, one character, 1920 x 1080, $video_frames frames: MP4, preview GIF, stills) beside FFmpeg alone encoding the same frames from a file, median of $video_reps"
"$program" "${common[@]}" --raw-frames "$raw" "$song" 2>/dev/null || status=1
job() { # <result file> [options...]
    local file=$1
    shift
    rm -rf "$run/bench-out"
    timed "$file" "$program" "${common[@]}" --out "$run/bench-out" "$@" "$song" \
        >"$run/job.log" 2>&1 || { status=1; tail -3 "$run/job.log"; echo "0 0 0" >"$file"; }
}
declare -A seconds cpu memory
for rep in $(seq "$video_reps"); do
    timed "$run/encoder-$rep.txt" "${encoder[@]}" || status=1
    for method in default msaa fxaa none transparent; do
        case $method in
        default) options=() ;;
        transparent) options=(--transparent) ;;
        *) options=(--antialias "$method") ;;
        esac
        job "$run/job-$method-$rep.txt" "${options[@]}"
    done
done
rm -f "$raw" "$run/bench-encoder.mp4"
for kind in encoder job-default job-msaa job-fxaa job-none job-transparent; do
    seconds[$kind]=$(for rep in $(seq "$video_reps"); do field "$run/$kind-$rep.txt" 1; done | median)
    cpu[$kind]=$(for rep in $(seq "$video_reps"); do field "$run/$kind-$rep.txt" 2; done | median)
    memory[$kind]=$(for rep in $(seq "$video_reps"); do field "$run/$kind-$rep.txt" 3; done | sort -g | tail -1)
done
default_method=$(sed -nE 's/^antialiasing: ([a-z]+).*/\1/p' "$run/bench-out/summary.txt" 2>/dev/null)
[[ -n "$default_method" ]] || default_method=$(sed -nE 's/^antialiasing: ([a-z]+).*/\1/p' "$run/job.log" | head -1)
pipeline_table="$run/pipeline.txt"
{
    printf "%-34s %8s %8s %10s %12s %10s\n" "" "seconds" "fps" "CPU s" "peak MB" "enc / it"
    row() { # <label> <kind>
        awk -v label="$1" -v s="${seconds[$2]}" -v c="${cpu[$2]}" -v m="${memory[$2]}" \
            -v e="${seconds[encoder]}" -v n="$video_frames" 'BEGIN {
            printf "%-34s %8.2f %8.1f %10.1f %12.0f %10s\n", label, s, (s > 0 ? n / s : 0), c,
                   m / 1024, (s > 0 ? sprintf("%.2f", e / s) : "-")
        }'
    }
    row "FFmpeg alone from a file" encoder
    row "tobble-video (default: ${default_method:-?})" job-default
    row "tobble-video --antialias msaa" job-msaa
    row "tobble-video --antialias fxaa" job-fxaa
    row "tobble-video --antialias none" job-none
    row "tobble-video --transparent" job-transparent
    awk -v e="${seconds[encoder]}" -v j="${seconds[job-default]}" -v t="${seconds[job-transparent]}" 'BEGIN {
        ratio = j > 0 ? e / j : 0
        printf "job with the default antialiasing / encoder alone: %.2f (target 0.80): %s\n", ratio,
               (ratio >= 0.8 ? "OK" : "MISSED")
        slower = j > 0 ? t / j : 0
        printf "--transparent (WebM) / MP4: %.2f times as long (target at most 2.00): %s\n", slower,
               (slower > 0 && slower <= 2.0 ? "OK" : "MISSED")
    }'
} | tee "$pipeline_table"
rm -rf "$run/bench-out"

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
