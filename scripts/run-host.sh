#!/usr/bin/env bash
# Runs the stand-in host by hand on the real vis_tobble.dll, from a fresh clone:
#
#   scripts/run-host.sh [host options...]
#
# Builds the DLL and the host (build/win32) and the demo characters (build/demo, made by the
# generator of build/release), puts the DLL into build/host with a tobble.ini whose
# halflife_dir names the demo characters (written only when there is none, so that the
# plug-in's own saved settings and an edited halflife_dir stay), and runs the host under Wine
# in the project's prefix with the given options; --dll defaults to that DLL. The window
# shows on $DISPLAY, or on a private Xvfb that ends with the run when $DISPLAY is unset.
# The host's exit status is the script's.
# Environment: TOBBLE_WIN32_BUILD, TOBBLE_NATIVE_BUILD (configured build folders to use
# instead), TOBBLE_HOST_RUN (the folder of the DLL and its tobble.ini instead of build/host).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win32="${TOBBLE_WIN32_BUILD:-$repo/build/win32}"
native="${TOBBLE_NATIVE_BUILD:-$repo/build/release}"
run="${TOBBLE_HOST_RUN:-$repo/build/host}"
demo="$repo/build/demo"
source "$repo/scripts/wine-env.sh"
source "$repo/scripts/lib/x-session.sh"
source "$repo/scripts/lib/quiet-build.sh"

fail() {
    echo "run-host.sh: $*" >&2
    exit 1
}
# configure <folder> <preset> <folder given from outside>: the preset's folder is configured
# on first use; one given from outside must be configured already.
configure() {
    [[ -f "$1/CMakeCache.txt" ]] && return 0
    [[ -z "$3" ]] || fail "$1 is not a configured build folder"
    (cd "$repo" && cmake --preset "$2" >/dev/null) || fail "configuring $1 failed"
}
configure "$win32" win32 "${TOBBLE_WIN32_BUILD:-}"
configure "$native" release "${TOBBLE_NATIVE_BUILD:-}"
mkdir -p "$run"
quiet_build "$win32" "$run/build-win32.log" vis_tobble tobble_host ||
    fail "building the DLL and the host failed; the whole output is in $run/build-win32.log"
quiet_build "$native" "$run/build-native.log" tobble_demo ||
    fail "building the demo generator failed; the whole output is in $run/build-native.log"
generator=$(find "$native" -type f -executable -name tobble_demo | head -1)
[[ -n "$generator" ]] || fail "tobble_demo was not built in $native"
if [[ ! -f "$demo/valve/pak0.pak" || "$generator" -nt "$demo/valve/pak0.pak" ]]; then
    "$generator" "$demo" >/dev/null || fail "the generator could not write $demo"
fi

# Wine sees the Unix root as drive Z:.
windows_path() { echo "Z:${1//\//\\}"; }
cp "$win32/bin/vis_tobble.dll" "$run/"
if [[ ! -f "$run/tobble.ini" ]]; then
    printf '[Singing Tobble]\r\nhalflife_dir=%s\r\n' "$(windows_path "$demo")" >"$run/tobble.ini"
fi

if [[ -z "${DISPLAY:-}" ]]; then
    start_private_xvfb "$run/xvfb.log" || fail "Xvfb did not start; its output is in $run/xvfb.log"
    # The Wine programs of this run end before their display does, unless the caller keeps
    # the prefix's session running.
    trap '[[ "${TOBBLE_WINE_SESSION:-}" == "$WINEPREFIX" ]] ||
        timeout 10 wineserver -w 2>/dev/null || true; stop_private_xvfb' EXIT
fi
status=0
"$repo/scripts/wine-run.sh" "$win32/bin/tobble_host.exe" --dll "$(windows_path "$run/vis_tobble.dll")" \
    "$@" || status=$?
exit "$status"
