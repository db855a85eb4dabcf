#!/usr/bin/env bash
# The lines of the layout, checked on the committed and staged files:
#   - no file in core/ uses the Windows API or includes a front-end (plugin/, renderer/, tools/);
#   - no file of renderer/ includes one of plugin/;
#   - the characters' model files are named in one product source, the character table
#     (tests, the tools that write test and demo content, and the user's guide excepted);
#   - no script reads the game archive by hand (od, xxd or hexdump).
# Prints each crossing and ends with a non-zero status when there is one.
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
table=core/scene/character_table.cpp
crossings=0
cross() {
    echo "layout: $*"
    crossings=$((crossings + 1))
}
# report <what> <grep output>: one crossing per matching line.
report() {
    local what=$1 line
    while IFS= read -r line; do
        [[ -n "$line" ]] && cross "$line: $what"
    done <<<"$2"
}

mapfile -t core < <(git ls-files -- core)
mapfile -t renderer < <(git ls-files -- renderer)
mapfile -t product < <(git ls-files -- core plugin renderer package scripts 'tools/host' \
    'tools/posedigest' | grep -E '\.(cpp|h|rc|sh|cmake)$|CMakeLists\.txt$' |
    grep -vxF -e "$table" -e scripts/check-layout.sh)
mapfile -t scripts < <(git ls-files -- '*.sh' | grep -vxF scripts/check-layout.sh)
[[ ${#core[@]} -gt 0 && ${#renderer[@]} -gt 0 ]] || cross "no core/ or renderer/ files listed"
grep -qE '"models/[a-z]+\.mdl"' "$table" || cross "$table names no model files"

report "the core uses the Windows API" "$(grep -nE \
    '#[[:space:]]*include[[:space:]]*<(windows|winuser|wingdi|winreg|commctrl|shlobj)\.h>|\b(HWND|HDC|HGLRC|HINSTANCE|HKEY|LRESULT|WPARAM|LPARAM|DWORD|WINAPI|CALLBACK)\b|\b[A-Z][A-Za-z]+(A|W)\(|\bGetTickCount\b' \
    -- "${core[@]}" | grep -vE '^[^:]+:[0-9]+:#(define|undef) (WINGDIAPI|APIENTRY|CALLBACK)\b')"
report "the core includes a front-end" "$(grep -nE \
    '#[[:space:]]*include[[:space:]]*"(plugin|renderer|tools|tests)/' -- "${core[@]}")"
report "the renderer includes the player's front-end" "$(grep -nE \
    '#[[:space:]]*include[[:space:]]*"plugin/' -- "${renderer[@]}")"
report "a character's model file named outside $table" "$(grep -nE \
    '(scientist|barney|gman)(T|[0-9][0-9])?\.mdl' -- "${product[@]}")"
report "a script reads the archive by hand" "$(grep -nE \
    '(^|[^[:alnum:]_-])(od|xxd|hexdump)[[:space:]]' -- "${scripts[@]}")"

[[ $crossings -eq 0 ]]
