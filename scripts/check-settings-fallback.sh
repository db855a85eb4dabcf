#!/usr/bin/env bash
# The settings where the Plugins folder cannot be written, as under Program Files for a user
# without administrator rights. Wine run as root writes even to read-only files, so as root
# the test program runs as a user of its own (created when missing) in a fresh Wine prefix of
# that user, with the DLL, a tobble.ini naming the game, and the game in folders owned by
# root; as any other user it runs as that user, with those folders made read-only. Needs an X
# display that the user may reach (the test command's private Xvfb lets every local user in).
# Its work folder lies below the temporary folder, which every user can reach (a checkout
# below /root is out of the test user's reach); the prefix's programs are ended and the work
# folder removed when it ends.
# Usage: check-settings-fallback.sh <unwritable_plugins_test.exe> <vis_tobble.dll> <pak0.pak>
set -euo pipefail
test_program=$1
dll=$2
pak=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
test_user=tobble-settings

if [[ ! -f "$pak" ]]; then
    echo "no demo archive $pak: make the demo content first"
    exit 1
fi
if [[ -z "${DISPLAY:-}" ]]; then
    echo "no X display: run it from scripts/test.sh"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tobble-settings.XXXXXX")
prefix="$work/home/wineprefix"
cleanup() {
    if [[ -d "$prefix" ]]; then
        wine_user wineserver -k 2>/dev/null || true # this prefix's server and programs
        wine_user wineserver -w 2>/dev/null || true
    fi
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/home"
cp "$test_program" "$work/bin/"
cp "$here/wine-env.sh" "$here/wine-prefix.sh" "$work/bin/"
chmod -R a+rX "$work"

if [[ $(id -u) -eq 0 ]]; then
    if ! id -u "$test_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin "$test_user"
    fi
    chown "$test_user:" "$work/home"
    as_user() { runuser -u "$test_user" -- "$@"; }
else
    as_user() { "$@"; }
fi
# The test user's programs see only this environment (that of wine-env.sh, in the user's
# own prefix).
wine_user() {
    as_user env -i PATH="$PATH" HOME="$work/home" DISPLAY="$DISPLAY" WINEPREFIX="$prefix" \
        WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        TOBBLE_PLUGINS_DIR='C:\Program Files\Winamp\Plugins' "$@"
}

wine_user "$work/bin/wine-prefix.sh" || { echo "cannot create a Wine prefix in $prefix"; exit 1; }

# The folders that the test user cannot write: owned by root, or read-only for their owner.
plugins="$prefix/drive_c/Program Files/Winamp/Plugins"
game="$prefix/drive_c/Games/Tobble Demo"
mkdir -p "$plugins" "$game/valve"
cp "$dll" "$plugins/vis_tobble.dll"
cp "$pak" "$game/valve/pak0.pak"
printf '[Singing Tobble]\r\nxPos=30\r\nyPos=40\r\nsize=0\r\nhalflife_dir=C:\\Games\\Tobble Demo\r\n' \
    >"$plugins/tobble.ini"
chmod -R a+rX,a-w "$plugins" "$game"

# The session's services start detached from the test's output (see wine-run.sh).
wine_user wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wine_user wine "$work/bin/$(basename "$test_program")"
