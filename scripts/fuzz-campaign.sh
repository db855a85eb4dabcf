#!/usr/bin/env bash
# A fuzzing campaign of the model path, longer than the test command's runs.
#
#   scripts/fuzz-campaign.sh                    compare the two model-path targets
#   scripts/fuzz-campaign.sh --executions N     run the structure-aware target N times
#
# The comparison runs model_loading_fuzzer (libFuzzer's byte mutation) and
# model_structure_fuzzer (the format-aware mutator) side by side, for the same time on the same
# number of workers, each from the same seeds and dictionary. Then it replays each campaign's
# corpus through the byte target alone, so that the mutator's own code counts for nothing:
# the edges libFuzzer reports for the corpus (cov: with -runs=0), and the lines and functions
# of the model, archive and game-file code that a coverage build of the byte target executes
# (llvm-cov). It ends with the functions of the model code that only the structure-aware
# corpus reaches.
#
# With --executions, the structure-aware target alone runs N executions in all, spread over
# the workers (-jobs and -runs), starting from the last comparison's corpus when there is one;
# any finding is kept and reported.
#
# Environment (all optional):
#   TOBBLE_CAMPAIGN_SECONDS  time of each target in the comparison (default 300)
#   TOBBLE_CAMPAIGN_WORKERS  worker processes of each target (default 8)
#   TOBBLE_CAMPAIGN_MAX_LEN  largest input libFuzzer makes (default: libFuzzer's own, the
#                            largest seed)
#   TOBBLE_CAMPAIGN_RUN      where corpora, logs and the report go (default build/fuzz-campaign)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
seconds=${TOBBLE_CAMPAIGN_SECONDS:-300}
workers=${TOBBLE_CAMPAIGN_WORKERS:-8}
max_len=${TOBBLE_CAMPAIGN_MAX_LEN:-}
run=${TOBBLE_CAMPAIGN_RUN:-build/fuzz-campaign}
executions=
if [[ $# -eq 2 && $1 == --executions && $2 =~ ^[0-9]+$ ]]; then
    executions=$2
elif [[ $# -ne 0 ]]; then
    echo "usage: $0 [--executions N]" >&2
    exit 2
fi
mkdir -p "$run"
run=$(cd "$run" && pwd)
source scripts/lib/quiet-build.sh

# The code whose coverage counts: the portable folders where they are now and where they go.
sources=()
for folder in core model archive gamefiles; do
    [[ -d "$repo/$folder" ]] && sources+=("$repo/$folder")
done
model_filter="/(core/)?model/"

# Every fuzzer started here is the leader of its own process group, ended with it.
groups=()
stop_fuzzers() {
    for group in "${groups[@]}"; do
        kill -TERM -- "-$group" 2>/dev/null || true
    done
    for group in "${groups[@]}"; do
        wait "$group" 2>/dev/null || true
    done
    groups=()
}
trap 'stop_fuzzers; exit 130' INT TERM
trap stop_fuzzers EXIT

options=(-rss_limit_mb=2048 -dict="$repo/tests/fuzz/model_loading_fuzzer.dict")
[[ -n "$max_len" ]] && options+=(-max_len="$max_len")

echo "== build"
cmake --preset fuzz >"$run/configure-fuzz.log" 2>&1 || { tail -20 "$run/configure-fuzz.log"; exit 1; }
quiet_build build/fuzz "$run/build-fuzz.log" model_loading_fuzzer model_structure_fuzzer
byte_target=$repo/build/fuzz/tests/fuzz/model_loading_fuzzer
structure_target=$repo/build/fuzz/tests/fuzz/model_structure_fuzzer

# Starts a target in its own process group in its own folder:
#   start <name> <program> <corpus> <libFuzzer options...>
start() {
    local name=$1 program=$2 corpus=$3
    shift 3
    mkdir -p "$run/$name/logs" "$run/$name/findings"
    (cd "$run/$name/logs" &&
        exec setsid "$program" "${options[@]}" -artifact_prefix="$run/$name/findings/" "$@" \
            "$corpus" >"$run/$name/logs/main.log" 2>&1) &
    groups+=($!)
}

# Executions and findings of a run, from its workers' logs.
summarize() {
    local name=$1
    local done_runs
    done_runs=$(cat "$run/$name/logs/"fuzz-*.log 2>/dev/null |
        sed -nE 's/^Done ([0-9]+) runs.*/\1/p' | awk '{ s += $1 } END { print s + 0 }')
    local findings
    findings=$(find "$run/$name/findings" -type f | wc -l)
    echo "$name: $done_runs executions, $findings findings"
    [[ $findings -eq 0 ]]
}

seed() {
    local corpus=$1
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp tests/fuzz/corpus/model_loading_fuzzer/. "$corpus/" -r
}

if [[ -n "$executions" ]]; then
    corpus=$run/executions/corpus
    if [[ -d "$run/structure/corpus" ]]; then
        rm -rf "$corpus"
        mkdir -p "$(dirname "$corpus")"
        cp -r "$run/structure/corpus" "$corpus"
    else
        seed "$corpus"
    fi
    rm -rf "$run/executions/logs" "$run/executions/findings"
    per_job=$(((executions + workers - 1) / workers))
    echo "== $executions executions of model_structure_fuzzer: $workers jobs of $per_job"
    began=$(date +%s)
    start executions "$structure_target" "$corpus" -jobs="$workers" -workers="$workers" \
        -runs="$per_job"
    wait "${groups[@]}" || true
    groups=()
    echo "$(($(date +%s) - began)) s"
    summarize executions
    exit
fi

echo "== coverage build"
cmake --preset fuzz-coverage >"$run/configure-coverage.log" 2>&1 ||
    { tail -20 "$run/configure-coverage.log"; exit 1; }
quiet_build build/fuzz-coverage "$run/build-coverage.log" model_loading_fuzzer
coverage_target=$repo/build/fuzz-coverage/tests/fuzz/model_loading_fuzzer

echo "== campaign: both targets, $seconds s on $workers workers each"
for name in bytes structure; do
    seed "$run/$name/corpus"
    rm -rf "$run/$name/logs" "$run/$name/findings"
done
start bytes "$byte_target" "$run/bytes/corpus" -jobs="$workers" -workers="$workers" \
    -max_total_time="$seconds"
start structure "$structure_target" "$run/structure/corpus" -jobs="$workers" \
    -workers="$workers" -max_total_time="$seconds"
wait "${groups[@]}" || true
groups=()
status=0
summarize bytes || status=1
summarize structure || status=1

report=$run/report.txt
{
    echo "Campaign: $seconds s on $workers workers each${max_len:+, max_len $max_len}"
    echo "Replay of each corpus through model_loading_fuzzer (byte target):"
} >"$report.tmp"
for name in bytes structure; do
    corpus=$run/$name/corpus
    inputs=$(find "$corpus" -type f | wc -l)
    # Nothing is cut: every input is replayed whole.
    "$byte_target" -runs=0 -max_len=$((1 << 24)) -rss_limit_mb=2048 "$corpus" \
        >"$run/$name/replay.log" 2>&1 || status=1
    edges=$(sed -nE 's/.*INITED cov: ([0-9]+) .*/\1/p' "$run/$name/replay.log" | tail -1)
    # Features: edges told apart by how often they ran, libFuzzer's finer measure.
    features=$(sed -nE 's/.*INITED cov: [0-9]+ ft: ([0-9]+) .*/\1/p' "$run/$name/replay.log" | tail -1)

    rm -rf "$run/$name/profiles"
    mkdir -p "$run/$name/profiles"
    LLVM_PROFILE_FILE="$run/$name/profiles/%p.profraw" "$coverage_target" -runs=0 \
        -max_len=$((1 << 24)) -rss_limit_mb=2048 "$corpus" >"$run/$name/coverage-replay.log" 2>&1 ||
        status=1
    llvm-profdata-14 merge -sparse "$run/$name/profiles/"*.profraw -o "$run/$name/coverage.profdata"
    llvm-cov-14 report "$coverage_target" -instr-profile="$run/$name/coverage.profdata" \
        "${sources[@]}" >"$run/$name/coverage-report.txt"
    # TOTAL: regions, missed, cover, functions, missed, executed, lines, missed, cover, ...
    read -r lines missed_lines functions missed_functions < <(awk '/^TOTAL/ {
        print $8, $9, $5, $6 }' "$run/$name/coverage-report.txt")
    llvm-cov-14 export "$coverage_target" -instr-profile="$run/$name/coverage.profdata" \
        -format=text "${sources[@]}" >"$run/$name/coverage.json"
    printf '  %-9s %5d inputs  %5s edges  %5s features  lines %d of %d  functions %d of %d\n' \
        "$name" "$inputs" "$edges" "$features" $((lines - missed_lines)) "$lines" \
        $((functions - missed_functions)) "$functions" >>"$report.tmp"
done

# Functions of the model code that the one corpus executes and the other does not.
python3 - "$run/bytes/coverage.json" "$run/structure/coverage.json" "$model_filter" \
    >>"$report.tmp" <<'EOF'
import json, re, subprocess, sys

# Per function: its execution count and the code regions it executed (a region is
# [line, column, end line, end column, count, file, expanded file, kind]).
def reached(path, pattern):
    functions = {}
    for data in json.load(open(path))["data"]:
        for function in data["functions"]:
            if any(re.search(pattern, name) for name in function["filenames"]):
                count, regions = functions.get(function["name"], (0, set()))
                regions |= {tuple(r[:4]) for r in function["regions"] if r[4] > 0}
                functions[function["name"]] = (count + function["count"], regions)
    return functions

def demangled(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines()

pattern = sys.argv[3]
bytes_corpus = reached(sys.argv[1], pattern)
structure_corpus = reached(sys.argv[2], pattern)
for title, mine, theirs in (("structure-aware", structure_corpus, bytes_corpus),
                            ("byte", bytes_corpus, structure_corpus)):
    only = sorted(n for n, (c, _) in mine.items() if c > 0 and theirs.get(n, (0, set()))[0] == 0)
    print(f"Functions of the model code that only the {title} corpus reaches: {len(only)}")
    for name in demangled(only):
        print(f"  {name}")
    # Within the functions both reach: the code regions only this corpus executes.
    more = []
    for name, (_, regions) in mine.items():
        extra = len(regions - theirs.get(name, (0, set()))[1])
        if extra > 0:
            more.append((extra, name))
    more.sort(key=lambda item: (-item[0], item[1]))
    print(f"Functions of the model code with regions only the {title} corpus executes: {len(more)}")
    for (extra, _), name in zip(more, demangled([name for _, name in more])):
        print(f"  {extra:3d}  {name}")
EOF
mv "$report.tmp" "$report"
cat "$report"
exit $status
