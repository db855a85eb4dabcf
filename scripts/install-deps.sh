#!/usr/bin/env bash
# Installs the Debian 12 packages the builds and tests need. When all are there it prints
# nothing and runs no apt-get.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev llvm-14 clang-format clang-format-14
    libgtest-dev libgmock-dev googletest libbenchmark-dev libmpfr-dev libgl1-mesa-dev libglu1-mesa-dev
    libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    g++-mingw-w64-i686 mingw-w64-tools
    wine wine32:i386 xvfb xauth
    libgl1:i386 libglx0:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
    imagemagick unzip ffmpeg nsis help2man dpkg-dev
    pkg-config libavformat-dev libavcodec-dev libswresample-dev libavfilter-dev libswscale-dev
    libavutil-dev
)

# A name without an architecture means the machine's own; a package of architecture "all"
# serves every one. A package installed for several architectures has one status line for
# each, so each name is checked against the line of its own architecture.
native=$(dpkg --print-architecture)
names=()
for package in "${packages[@]}"; do
    names+=("${package%%:*}")
done
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${names[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    name=${package%%:*}
    arch=$native
    [[ "$package" == *:* ]] && arch=${package#*:}
    grep -qxF -e "$name:$arch install ok installed" -e "$name:all install ok installed" \
        <<<"$installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another program's apt or dpkg run (an unattended upgrade, say) is waited for.
wait_for_lock=(-o DPkg::Lock::Timeout=600)

# The 32-bit Wine and Mesa come from the i386 architecture.
if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update -q
"${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -q "${missing[@]}" </dev/null
