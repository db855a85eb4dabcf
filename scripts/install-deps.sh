#!/usr/bin/env bash
# Installs the Debian 12 packages the builds and tests need; a quick no-op when all are there.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-format-14
    libgtest-dev libgmock-dev googletest libbenchmark-dev libmpfr-dev libgl1-mesa-dev libglu1-mesa-dev
    libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    g++-mingw-w64-i686 mingw-w64-tools
    wine wine32:i386 xvfb xauth
    libgl1:i386 libglx0:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
    imagemagick unzip ffmpeg nsis help2man dpkg-dev
    pkg-config libavformat-dev libavcodec-dev libswresample-dev libavfilter-dev libswscale-dev
    libavutil-dev
)

missing=()
for package in "${packages[@]}"; do
    # One line per architecture installed (a package of both, e.g. libgl1-mesa-dri, has two).
    status=$(dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null || true)
    [[ -n "$status" ]] && ! grep -qvx "install ok installed" <<<"$status" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The 32-bit Wine and Mesa come from the i386 architecture.
if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}" </dev/null
