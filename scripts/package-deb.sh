#!/usr/bin/env bash
# Makes tobble-video's Debian package, build/package-deb/tobble-video_<version>_amd64.deb:
# builds the program, the demo content, the man page and the documents in the native release
# tree (release preset, installed under /usr), then runs CPack's DEB generator, whose
# dependencies come from dpkg-shlibdeps. Prints the package's path.
#
# The man page's date is that of SOURCE_DATE_EPOCH, by default the time of the commit checked
# out.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
source scripts/lib/quiet-build.sh
logs="$repo/build/logs"
mkdir -p "$logs"

scripts/install-deps.sh
source scripts/lib/release-time.sh

tree="$repo/build/release"
if ! cmake --preset release >"$logs/configure-release-deb.log" 2>&1; then
    tail -40 "$logs/configure-release-deb.log"
    exit 1
fi
prefix=$(cmake -L -N "$tree" 2>/dev/null | sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p')
[[ "$prefix" == /usr ]] ||
    { echo "$tree installs under '$prefix', not /usr: the program would look for its demo content there"; exit 1; }
quiet_build "$tree" "$logs/build-release-deb.log" tobble-video tobble_deb_files

deb_dir=$(cmake -L -N "$tree" 2>/dev/null | sed -n 's/^TOBBLE_DEB_DIR:PATH=//p')
[[ -n "$deb_dir" ]] || { echo "$tree has no Debian package rules (is tobble-video built?)"; exit 1; }
rm -rf "$deb_dir"
if ! (cd "$tree" && cpack --config CPackConfig.cmake -G DEB) >"$logs/cpack-deb.log" 2>&1; then
    tail -40 "$logs/cpack-deb.log"
    exit 1
fi
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$logs/cpack-deb.log"
