#!/usr/bin/env bash
# Makes the release: build/package/vis_tobble-<version>-win32.zip, whose top level is what a
# user unpacks into the player's Plugins folder (the DLL, the demo characters in
# tobble_demo\valve\pak0.pak, the guide and the licences), and beside it the installer
# vis_tobble-<version>-setup.exe, which puts the same files there. Builds what it needs: the
# demo generator (release preset), the DLL and the package's files (package preset, a Windows
# tree of its own), then runs CPack's ZIP generator and makensis on the zip's files. Prints
# the paths of the zip and the installer.
#
# Two runs from one commit give the same bytes; the files in the zip and the installer carry
# the time of SOURCE_DATE_EPOCH, by default the time of the commit checked out.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
source scripts/lib/quiet-build.sh
logs="$repo/build/logs"
mkdir -p "$logs"

scripts/install-deps.sh
source scripts/lib/release-time.sh

# configure <preset> [options...]: quiet unless it fails.
configure() {
    local preset=$1
    shift
    if ! cmake --preset "$preset" "$@" >"$logs/configure-$preset.log" 2>&1; then
        tail -40 "$logs/configure-$preset.log"
        exit 1
    fi
}

configure release
quiet_build "$repo/build/release" "$logs/build-release.log" tobble_demo
generator=$(find "$repo/build/release" -type f -executable -name tobble_demo | head -1)
[[ -n "$generator" ]] || { echo "tobble_demo was not built"; exit 1; }

configure package -DTOBBLE_DEMO_GENERATOR="$generator"
quiet_build "$repo/build/package-win32" "$logs/build-package.log" vis_tobble tobble_package_files

package_dir=$(cmake -L -N "$repo/build/package-win32" 2>/dev/null | sed -n 's/^TOBBLE_PACKAGE_DIR:PATH=//p')
rm -rf "$package_dir"
if ! (cd "$repo/build/package-win32" && TZ=UTC cpack --config CPackConfig.cmake) >"$logs/cpack.log" 2>&1; then
    tail -40 "$logs/cpack.log"
    exit 1
fi
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$logs/cpack.log"

# The installer holds exactly the zip's files, with the zip's times.
installer_files="$repo/build/package-win32/installer-files"
rm -rf "$installer_files"
mkdir -p "$installer_files"
TZ=UTC unzip -q "$package_dir"/vis_tobble-*-win32.zip -d "$installer_files"
if ! makensis -V2 -DSTAGE="$installer_files" "$repo/build/package-win32/package/vis_tobble_setup.nsi" \
    >"$logs/makensis.log" 2>&1; then
    tail -40 "$logs/makensis.log"
    exit 1
fi
sed -n 's/^OutFile "\(.*\)"$/\1/p' "$repo/build/package-win32/package/vis_tobble_setup.nsi"
