#!/usr/bin/env bash
# The project's test command. Installs what is missing, checks the formatting, builds the
# native (sanitized), Windows and fuzz configurations and the Debian package, runs the native
# tests, the Debian package's check, the Windows tests under Wine on a private X display, and
# each fuzz target for a short while. Ends with one line "N passed, N failed" and a non-zero
# exit status on any failure.
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
source scripts/lib/x-session.sh
source scripts/lib/quiet-build.sh
jobs=$(nproc)
fuzz_seconds=${TOBBLE_FUZZ_SECONDS:-15}
logs="$repo/build/logs"
mkdir -p "$logs"

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

scratch=$(mktemp -d)
cleanup() {
    end_x_session # the test programs of the prefix, its server and the Xvfb
    rm -rf "$scratch"
}
finish() {
    cleanup
    trap - EXIT
    echo "$passed passed, $failed failed"
    [[ $failed -eq 0 ]]
    exit
}
trap cleanup EXIT

echo "== dependencies"
if ! scripts/install-deps.sh; then
    fail "installing the dependencies"
    finish
fi

echo "== formatting"
mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h' '*.cc' '*.hpp')
if clang-format --dry-run -Werror "${sources[@]}" >"$logs/format.log" 2>&1; then
    pass
else
    grep -E '^[^ ].*: error:' "$logs/format.log" | cut -d: -f1 | sort -u | sed 's/^/  unformatted: /'
    fail "formatting (clang-format -i the files above)"
fi

# Configures a preset (every run: a folder that gained a CMakeLists.txt is seen only then).
configure() {
    local preset=$1
    if ! cmake --preset "$preset" >"$logs/configure-$preset.log" 2>&1; then
        tail -40 "$logs/configure-$preset.log"
        rm -f "$repo/build/$preset/CMakeCache.txt"
        return 1
    fi
}

# Configures and builds a preset: the given targets, or everything.
build() {
    local preset=$1
    shift
    echo "== build $preset"
    configure "$preset" || return 1
    quiet_build "$repo/build/$preset" "$logs/build-$preset.log" "$@"
}

# Runs one CTest tree (build/<tree>) with the given parallelism and CTest's further options
# (a label to run or leave out), under a name for its log, and adds its counts; a run without
# a summary counts as one failure.
run_ctest() {
    local name=$1 tree=$2 parallel=$3
    shift 3
    echo "== tests $name"
    ctest --test-dir "$repo/build/$tree" -j "$parallel" --timeout 300 --output-on-failure "$@" \
        2>&1 | tee "$logs/ctest-$name.log"
    local summary
    summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' \
        "$logs/ctest-$name.log" | tail -1)
    if [[ -n "$summary" ]]; then
        local bad total
        bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
        total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        [[ $bad -gt 0 ]] && echo "FAILED: $bad $name tests"
    elif grep -q 'No tests were found' "$logs/ctest-$name.log"; then
        echo "no $name tests"
    else
        fail "$name tests ended without a summary"
    fi
}

native_built=0
if build native; then
    native_built=1
    # The music videos need the Windows build and the Wine session: they run with those below.
    run_ctest native native "$jobs" -LE video
    # The demo characters and song for the end-to-end runs of the Windows tests, made again
    # whenever the generator has changed.
    generator=$(find build/native -type f -executable -name tobble_demo | head -1)
    if [[ -n "$generator" ]]; then
        if [[ ! -f build/demo/song.wav || "$generator" -nt build/demo/song.wav ]] &&
            ! { "$generator" build/demo >"$logs/demo.log" 2>&1 && touch build/demo/song.wav; }; then
            tail -20 "$logs/demo.log"
            fail "making the demo content"
        fi
    fi
else
    fail "native build"
fi

# tobble-video's Debian package, made in the native release tree, then installed into a
# scratch root, run there and removed again.
echo "== debian package"
if scripts/package-deb.sh >"$logs/package-deb.log" 2>&1; then
    if scripts/check-deb.sh "$(tail -1 "$logs/package-deb.log")"; then
        pass
    else
        fail "the Debian package"
    fi
else
    tail -20 "$logs/package-deb.log"
    fail "making the Debian package"
fi

win32_built=0
if build win32; then
    win32_built=1
    # The release zip, made in a Windows build tree of its own; the Windows tests check it,
    # its DLL against this tree's.
    echo "== package"
    if ! scripts/package.sh >"$logs/package.log" 2>&1; then
        tail -20 "$logs/package.log"
        fail "making the package"
    fi
else
    fail "win32 build"
fi

# Fuzz targets: only the *_fuzzer targets of the clang build are built and run.
echo "== fuzz"
fuzzers=()
if configure fuzz; then
    mapfile -t fuzzers < <(ninja -C build/fuzz -t targets all 2>/dev/null |
        sed -nE 's/^([^ ]*\/)?([A-Za-z0-9_]+_fuzzer): CXX_EXECUTABLE_LINKER.*/\2/p' | sort -u)
fi
if [[ ! -f build/fuzz/CMakeCache.txt ]]; then
    fail "fuzz configure"
elif [[ ${#fuzzers[@]} -gt 0 ]]; then
    if build fuzz "${fuzzers[@]}"; then
        pids=()
        for fuzzer in "${fuzzers[@]}"; do
            program=$(find build/fuzz -type f -executable -name "$fuzzer" | head -1)
            [[ -n "$program" ]] || program=false # counted as a failed run below
            corpus="$scratch/corpus-$fuzzer"
            mkdir -p "$corpus"
            for seeds in "tests/fuzz/corpus/$fuzzer" "tests/fuzz/corpus/${fuzzer%_fuzzer}"; do
                [[ -d "$seeds" ]] && cp -r "$seeds/." "$corpus/"
            done
            # A target's dictionary, when it has one, lies beside its sources.
            options=()
            [[ -f "tests/fuzz/$fuzzer.dict" ]] && options+=(-dict="tests/fuzz/$fuzzer.dict")
            "$program" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 "${options[@]}" \
                -artifact_prefix="$logs/$fuzzer-" "$corpus" \
                >"$logs/$fuzzer.log" 2>&1 &
            pids+=($!)
        done
        for i in "${!fuzzers[@]}"; do
            if wait "${pids[$i]}"; then
                echo "fuzz ${fuzzers[$i]}: ok"
                pass
            else
                tail -40 "$logs/${fuzzers[$i]}.log"
                fail "fuzz ${fuzzers[$i]}"
            fi
        done
    else
        fail "fuzz build"
    fi
else
    echo "no fuzz targets"
fi

if [[ $win32_built -eq 1 ]]; then
    # A private X display and a Wine server kept up for the whole run of the Windows tests.
    if start_private_xvfb "$logs/xvfb.log"; then
        if use_wine_prefix "$repo/build/wineprefix"; then
            if start_wine_session; then
                # One at a time: the Windows tests share the folder of the DLL and the
                # settings file beside it.
                run_ctest win32 win32 1
                # The main job end to end: its script makes the videos with the Windows build
                # in this session, and a native program reads them back.
                if [[ $native_built -eq 1 ]]; then
                    run_ctest video native 1 -L video
                else
                    fail "the music video test (no native build)"
                fi
                # Both builds must compute the same floating-point bits.
                echo "== same bits"
                if scripts/check-same-bits.sh build/native/tools/posedigest/tobble_posedigest \
                    build/win32/bin/tobble_posedigest.exe build/demo/valve/pak0.pak; then
                    pass
                else
                    fail "native and Windows builds compute different bits"
                fi
            else
                fail "starting the Wine server"
            fi
        else
            fail "creating the Wine prefix"
        fi
    else
        fail "starting Xvfb"
    fi
fi

finish
