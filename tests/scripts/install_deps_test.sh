#!/usr/bin/env bash
# scripts/install-deps.sh on a machine that has everything: run twice, the second run prints
# nothing and runs no apt-get. Stand-ins for apt-get, apt and sudo come first on PATH and
# record each call instead of installing anything.
#   install_deps_test.sh <work folder>
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work=$(realpath -m "$1")
rm -rf "$work"
mkdir -p "$work/bin"
trap 'rm -rf "$work"' EXIT
calls="$work/calls"
: >"$calls"
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done

failures=0
for run in first second; do
    status=0
    PATH="$work/bin:$PATH" "$repo/scripts/install-deps.sh" >"$work/$run.out" 2>&1 || status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAILED: the $run run ended with status $status"
        failures=$((failures + 1))
    fi
done
if [[ -s "$calls" ]]; then
    echo "FAILED: the runs called:"
    cat "$calls"
    failures=$((failures + 1))
fi
if [[ -s "$work/second.out" ]]; then
    echo "FAILED: the second run printed:"
    cat "$work/second.out"
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] && echo "ok: the second run printed nothing and called no apt-get"
exit $((failures > 0))
