#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's prefix and passes its exit code on.
# CTest uses it as the cross-compiling emulator: wine-run.sh <program.exe> <args...>
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/wine-env.sh"
"$here/wine-prefix.sh"
# The first program of a Wine session starts the system services, and they inherit its
# output. A caller that reads the output to its end (CTest's test discovery) would then wait
# as long as the session lives, so the services are started first, detached from it. The
# test script does this once for its whole session and says so in TOBBLE_WINE_SESSION.
if [[ "${TOBBLE_WINE_SESSION:-}" != "$WINEPREFIX" ]]; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
