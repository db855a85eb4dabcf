# shellcheck shell=bash
# Sourced by the scripts that try the release as a user would: a fresh Wine prefix (no game,
# no Steam, no player) in a work folder of its own, and the path conversion for its programs.

fresh_prefix_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# start_fresh_wine_prefix <work folder>: empties the folder, makes a new prefix in it with its
# system services started, and sets an EXIT trap that ends the prefix's programs and removes
# the folder. 1 when the prefix cannot be made.
start_fresh_wine_prefix() {
    fresh_prefix_work=$1
    rm -rf "$fresh_prefix_work"
    mkdir -p "$fresh_prefix_work"
    export WINEPREFIX="$fresh_prefix_work/wineprefix"
    trap end_fresh_wine_prefix EXIT
    source "$fresh_prefix_scripts/wine-env.sh"
    "$fresh_prefix_scripts/wine-prefix.sh" || { echo "cannot create a Wine prefix in $WINEPREFIX"; return 1; }
    # The session's services start detached from the test's output (see wine-run.sh).
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

end_fresh_wine_prefix() {
    wineserver -k 2>/dev/null || true # this prefix's server and programs
    wineserver -w 2>/dev/null || true
    rm -rf "$fresh_prefix_work"
}

# Wine sees the Unix root as drive Z:.
windows_path() { echo "Z:${1//\//\\}"; }
