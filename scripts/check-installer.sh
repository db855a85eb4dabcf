#!/usr/bin/env bash
# The installer test: makes a fresh Wine prefix (no game, no Steam, no player) and runs the
# Windows test program there, which sets up stand-in players (a winamp.exe and the player's
# uninstall entry), runs the installer and its uninstaller silently, and drives the stand-in
# host on the installed DLL. The release zip's files, unpacked beside the prefix, are what the
# installed files are compared with. Needs an X display. The prefix's programs are ended and
# the work folder removed when it ends.
# Usage: check-installer.sh <setup.exe> <zip> <installer_test.exe> <tobble_host.exe> <work folder>
set -euo pipefail
installer=$1
zip=$2
test_program=$3
host=$4
work=$(realpath -m "$5")
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for package in "$installer" "$zip"; do
    if [[ ! -f "$package" ]]; then
        echo "no package $package: run scripts/package.sh"
        exit 1
    fi
done
source "$here/lib/fresh-wine-prefix.sh"
start_fresh_wine_prefix "$work" || exit 1

mkdir -p "$work/release"
unzip -q "$zip" -d "$work/release"
export TOBBLE_INSTALLER TOBBLE_RELEASE_FILES TOBBLE_HOST
TOBBLE_INSTALLER=$(windows_path "$(realpath "$installer")")
TOBBLE_RELEASE_FILES=$(windows_path "$work/release")
TOBBLE_HOST=$(windows_path "$(realpath "$host")")
wine "$test_program"
