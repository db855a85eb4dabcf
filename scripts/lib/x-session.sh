# shellcheck shell=bash
# Sourced by the scripts that run Windows programs on an X display: a private Xvfb, the Wine
# prefix the programs run in, and one clean-up that ends what was started, by process id for
# the Xvfb and with the server of that prefix for Wine.

x_session_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
xvfb_pid=""
x_session_prefix=""

# start_private_xvfb <log>: starts Xvfb on a display number it picks itself and exports
# DISPLAY once the server is ready; 1 when it did not come up within ten seconds.
start_private_xvfb() {
    local log=$1 display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s "$display_file" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ ! -s "$display_file" ]]; then
        rm -f "$display_file"
        return 1
    fi
    export DISPLAY=":$(head -1 "$display_file")"
    rm -f "$display_file"
}

# stop_private_xvfb: ends the Xvfb started above, if any.
stop_private_xvfb() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}

# use_wine_prefix <folder>: the Windows programs that follow run in this prefix, made ready on
# first use (the status of that step is returned); end_x_session ends its server.
use_wine_prefix() {
    export WINEPREFIX=$1
    x_session_prefix=$WINEPREFIX
    source "$x_session_scripts/wine-env.sh"
    "$x_session_scripts/wine-prefix.sh"
}

# end_x_session: ends the Wine programs of the prefix used (the server first, while it still
# has its display), then the private Xvfb. Meant for an EXIT trap.
end_x_session() {
    if [[ -n "$x_session_prefix" ]]; then
        WINEPREFIX="$x_session_prefix" wineserver -k 2>/dev/null || true
        x_session_prefix=""
    fi
    stop_private_xvfb
}
