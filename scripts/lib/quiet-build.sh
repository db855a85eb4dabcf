# shellcheck shell=bash
# Sourced by the scripts that build: a build that stays quiet unless it fails.

# quiet_build <build folder> <log> [targets...]: builds the targets (all when none are named)
# with one job per core, the output going to the log; on failure shows its error lines and
# returns 1.
quiet_build() {
    local folder=$1 log=$2
    shift 2
    local targets=()
    for target in "$@"; do targets+=(--target "$target"); done
    if ! cmake --build "$folder" -j "$(nproc)" "${targets[@]}" >"$log" 2>&1; then
        grep -E 'error|FAILED' "$log" | head -60
        return 1
    fi
}
