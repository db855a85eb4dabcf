# shellcheck shell=bash
# Sourced by the packaging scripts: SOURCE_DATE_EPOCH, the time the release's files carry,
# exported; by default the time of the commit checked out.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        { echo "not a git checkout: set SOURCE_DATE_EPOCH to the release's time"; exit 1; }
fi
export SOURCE_DATE_EPOCH
