#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's prefix and passes its exit code on.
# CTest uses it as the cross-compiling emulator: wine-run.sh <program.exe> <args...>
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/wine-env.sh"
"$here/wine-prefix.sh"
exec wine "$@"
