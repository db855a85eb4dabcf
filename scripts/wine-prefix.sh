#!/usr/bin/env bash
# Creates and configures the Wine prefix on first use; a quick no-op once it is ready.
# Parallel callers (ctest -j) wait on one lock so that only one of them builds the prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

ready="$WINEPREFIX/.tobble-ready"
[[ -f "$ready" ]] && exit 0

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[[ -f "$ready" ]] && exit 0

wineboot -i >/dev/null 2>&1
# Without a window manager a destroyed top-level window costs ~2 s unless Wine manages none.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
# A crash ends the program instead of waiting in a debugger dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
touch "$ready"
