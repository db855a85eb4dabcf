#!/usr/bin/env bash
# scripts/run-host.sh from its builds to the host: it prints the host's usage for --help, and
# with no display given it runs the DLL on the demo characters on a private Xvfb of its own.
#   run_host_test.sh <folder for the test's DLL, settings and frames>
# shellcheck disable=SC2016 # each check is a command line that check() evaluates
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work=$1
rm -rf "$work"
mkdir -p "$work"
export TOBBLE_HOST_RUN="$work/host"
failures=0
check() {
    if eval "$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        failures=$((failures + 1))
    fi
}

status=0
"$repo/scripts/run-host.sh" --help >"$work/help.out" 2>&1 || status=$?
check "--help ends with status 0 (it was $status)" '[[ $status -eq 0 ]]'
check "--help prints the host's usage" \
    'grep -q "^usage: tobble_host --dll PATH" "$work/help.out" && grep -q -- "--video-out PATH" "$work/help.out"'

# Message boxes are closed, so a start-up that does not find the demo characters fails.
status=0
env -u DISPLAY "$repo/scripts/run-host.sh" --wav "$repo/build/demo/song.wav" --frames 3 --fast \
    --dismiss-boxes --save-frames "$work/frames" >"$work/run.out" 2>&1 || status=$?
check "a run without a display ends with status 0 (it was $status)" '[[ $status -eq 0 ]]'
check "the run rendered its three frames" 'grep -q "rendered 3 frames" "$work/run.out"'
check "the run saved the first frame" '[[ -s "$work/frames/frame_00000.png" ]]'
demo_line="halflife_dir=Z:${repo//\//\\}\\build\\demo"
check "the settings beside the DLL hold $demo_line" \
    'tr -d "\r" <"$TOBBLE_HOST_RUN/tobble.ini" | grep -qxF "$demo_line"'
if [[ $failures -ne 0 ]]; then
    echo "--- output of the run"
    cat "$work/run.out"
fi
[[ $failures -eq 0 ]]
