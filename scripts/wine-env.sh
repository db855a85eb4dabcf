# Sourced by the Wine scripts: the prefix and the environment every Windows program runs in.
# A private 32-bit prefix inside the build tree unless WINEPREFIX names another one.
tobble_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$tobble_repo/build/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
