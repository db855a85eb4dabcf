# shellcheck shell=bash
# Sourced by the scripts that run Windows programs on an X display: a private Xvfb, the Wine
# prefix the programs run in, and one clean-up that ends what was started, by process id for
# the Xvfb and with the server of that prefix for Wine.

x_session_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
xvfb_pid=""
x_session_prefix=""
wineserver_pid=""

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

# start_wine_session: keeps a Wine server of the prefix used running until end_x_session
# (its id in wineserver_pid), with the session's system services started detached from the
# caller's output, so that a program whose output is read to its end (by CTest, or by FFmpeg
# from a pipe) ends when the program does. Exports TOBBLE_WINE_SESSION, which tells the
# scripts run from here that the session is up. 1 when the server did not come up.
start_wine_session() {
    local prefix_id socket
    # Until the server that built the prefix has gone; one left running by an interrupted
    # earlier run is ended.
    timeout 30 wineserver -w || wineserver -k 2>/dev/null || true
    wineserver -f -p &
    wineserver_pid=$!
    prefix_id=$(printf 'server-%s-%x' "$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    # Until it listens on its socket, so that no Wine program starts a second one.
    for _ in $(seq 100); do
        kill -0 "$wineserver_pid" 2>/dev/null || return 1
        socket="/tmp/$(cat "$WINEPREFIX/wineserver" 2>/dev/null)/$prefix_id/socket"
        if [[ -S "$socket" ]]; then
            wine cmd /c exit </dev/null >/dev/null 2>&1 || true
            export TOBBLE_WINE_SESSION="$WINEPREFIX"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# end_x_session: ends the Wine programs of the prefix used (the server first, while it still
# has its display), then the private Xvfb. Meant for an EXIT trap.
end_x_session() {
    if [[ -n "$x_session_prefix" ]]; then
        WINEPREFIX="$x_session_prefix" wineserver -k 2>/dev/null || true
        x_session_prefix=""
    fi
    if [[ -n "$wineserver_pid" ]]; then
        kill "$wineserver_pid" 2>/dev/null || true
        wait "$wineserver_pid" 2>/dev/null || true
        wineserver_pid=""
    fi
    stop_private_xvfb
}
