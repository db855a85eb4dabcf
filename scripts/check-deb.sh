#!/usr/bin/env bash
# Checks tobble-video's Debian package: it holds exactly the program, its man page, the demo
# content and the documents; its dependencies are met on this machine; installed by dpkg into
# a scratch root (a dpkg database of its own, nothing of the system's touched), the program
# found on PATH makes a video from an MP3 in a folder outside the repository with the demo
# characters of the package; and removing it with dpkg removes every file it installed.
# The program runs in a private mount namespace in which the scratch root's /usr lies over the
# system's, so it finds its files where an installed package has them.
# Usage: check-deb.sh <package.deb>
set -uo pipefail
deb=$1
if [[ ! -f "$deb" ]]; then
    echo "no package $deb: run scripts/package-deb.sh"
    exit 1
fi
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
problem() {
    echo "$deb: $*"
    status=1
}

# Its files, exactly.
expected="./usr/bin/tobble-video
./usr/share/doc/tobble-video/changelog.gz
./usr/share/doc/tobble-video/copyright
./usr/share/man/man1/tobble-video.1.gz
./usr/share/tobble-video/song.wav
./usr/share/tobble-video/valve/pak0.pak"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ "$files" == "$expected" ]] || problem "holds other files than expected:
$(diff <(echo "$expected") <(echo "$files"))"
[[ "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" == \
    "Package: tobble-video Version: 1.0 Architecture: amd64 " ]] ||
    problem "is not tobble-video 1.0 for amd64: $(dpkg-deb -f "$deb" Package Version Architecture)"

# The man page is the program's own --help, and the copyright file holds the licence.
dpkg-deb -x "$deb" "$scratch/contents"
man_page=$(zcat "$scratch/contents/usr/share/man/man1/tobble-video.1.gz")
for text in '.SH NAME' 'tobble-video \- ' '\-\-antialias' '\-\-transparent' 'tobble-video 1.0'; do
    grep -qF -- "$text" <<<"$man_page" || problem "the man page lacks '$text'"
done
grep -q '^License: Expat' "$scratch/contents/usr/share/doc/tobble-video/copyright" &&
    grep -q 'THE SOFTWARE IS PROVIDED "AS IS"' "$scratch/contents/usr/share/doc/tobble-video/copyright" ||
    problem "the copyright file does not hold the licence"
zcat "$scratch/contents/usr/share/doc/tobble-video/changelog.gz" | head -1 |
    grep -q '^tobble-video (1.0) ' || problem "the changelog does not start with version 1.0"

# Every dependency dpkg-shlibdeps found is met here by an installed package.
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libavcodec* && "$depends" == *libc6* ]] ||
    problem "the dependencies lack FFmpeg's libraries or the C library: '$depends'"
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    met=0
    IFS='|' read -ra choices <<<"$clause"
    for choice in "${choices[@]}"; do
        read -r name relation version <<<"${choice//[()]/ }"
        installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null | grep '^install ok installed' | awk '{ print $4 }')
        [[ -n "$installed" ]] || continue
        if [[ -z "${relation:-}" ]] || dpkg --compare-versions "$installed" "$relation" "$version"; then
            met=1
        fi
    done
    [[ $met -eq 1 ]] || problem "the dependency '$clause' is not met on this machine"
done

# Installed into a scratch root with a database of its own.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch database knows none of the system's packages: the dependencies were checked
# above instead.
if ! dpkg --root="$root" --force-depends -i "$deb" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    problem "dpkg cannot install it"
fi
installed_files=$(cd "$root" && find . -path ./var -prune -o ! -type d -print | sort)
[[ "$installed_files" == "$expected" ]] || problem "dpkg installed other files than expected:
$(diff <(echo "$expected") <(echo "$installed_files"))"

# A video made in a folder outside the repository, the song an MP3 there.
work="$scratch/music"
mkdir -p "$work"
if ! ffmpeg -nostdin -v error -t 1.5 -i "$root/usr/share/tobble-video/song.wav" -c:a libmp3lame \
    "$work/song.mp3"; then
    problem "cannot make the MP3 for the run"
fi
run='mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr && cd "$2" &&
     exec env -u DISPLAY -u WAYLAND_DISPLAY -u TOBBLE_VIDEO_DATA PATH=/usr/bin:/bin \
     tobble-video --character guard --size 320x180 song.mp3'
if unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private bash -c "$run" run "$root" "$work" \
        >"$scratch/run.log" 2>&1
    ran=$?
else
    # No private mount namespace here: the program from the scratch root, told where its
    # demo content lies.
    echo "(no private mount namespace: the program runs with TOBBLE_VIDEO_DATA)"
    (cd "$work" && TOBBLE_VIDEO_DATA="$root/usr/share/tobble-video" \
        "$root/usr/bin/tobble-video" --character guard --size 320x180 song.mp3) \
        >"$scratch/run.log" 2>&1
    ran=$?
fi
video="$work/tobble-videos/guard.mp4"
if [[ $ran -ne 0 || ! -s "$video" ]]; then
    tail -5 "$scratch/run.log"
    problem "the installed program did not make $video (status $ran)"
else
    streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$video" | sort | tr '\n' ' ')
    [[ "$streams" == "aac h264,320,180 " ]] ||
        problem "the installed program's video has the streams '$streams', not H.264 320x180 and AAC"
fi

# Removed again: nothing it installed is left.
if ! dpkg --root="$root" -r tobble-video >"$scratch/remove.log" 2>&1; then
    cat "$scratch/remove.log"
    problem "dpkg cannot remove it"
fi
left=$(cd "$root" && find . -path ./var -prune -o -mindepth 1 -print)
[[ -z "$left" ]] || problem "removing it left: $left"
[[ ! -e "$root/var/lib/dpkg/info/tobble-video.list" ]] || problem "dpkg still lists it"

[[ $status -eq 0 ]] && echo "$deb: ok"
exit $status
