#!/usr/bin/env bash
# Runs every fuzz target under fuzz/ for a number of executions (default 10,000,000 each) and prints, per
# target, the executions done and the crashes, hangs and sanitizer reports found.
#
#   scripts/fuzz.sh [executions]
#
# Environment:
#   FUZZ_CPUS     the cores the fuzzers run on (taskset list, default 0-5)
#   FUZZ_WORKERS  fuzzer processes at a time (default: the number of those cores)
#   FUZZ_TARGETS  the targets to run, separated by spaces (default: all)
#   FUZZ_BUILD    the build folder (default build-fuzz)
#   FUZZ_SECONDS  a time bound per shard as well (default none): the summary shows the executions reached
#   FUZZ_CONTINUE 1: go on with each target's last run in the build folder when the same executable made it
#                 (its SHA-256 is kept with the run): the corpus grows on, and the executions still to run and
#                 the summary count every round of that run. A target whose executable changed starts afresh.
# A target that starts afresh keeps its last run beside the new one, as <target>.previous in the run folder.
#
# It builds the targets with clang-19 (libFuzzer, AddressSanitizer, UBSan) in their own folder, installing
# clang-19 when it is missing. Each target's executions are split into shards of different seeds that run
# side by side; they grow one working corpus under the build folder, started from fuzz/corpus/<target>.
# A crash, a hang (an input taking over a second) or a sanitizer report stops its shard; the input is kept
# as the shard's artifact and named in the summary; a timeout whose input, run again alone, stays within the
# limit on average over three runs is counted as a stall of the busy machine, not a hang, and its shard goes
# on with a new seed.
# Exit status 0 only when nothing was found.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
executions="${1:-10000000}"
cpus="${FUZZ_CPUS:-0-5}"
build="${FUZZ_BUILD:-$root/build-fuzz}"
[[ "$build" = /* ]] || build="$root/$build"

count_cpus() {
    local n=0 part
    IFS=',' read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ "$part" == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
    done
    echo "$n"
}
workers="${FUZZ_WORKERS:-$(count_cpus "$cpus")}"

if ! command -v clang++-19 >/dev/null || [[ ! -d /usr/lib/llvm-19/lib/clang/19/lib/linux ]] ||
    ! ls /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    # Debian 12 has clang-19 in bookworm-updates; older clangs cannot build libstdc++ 12's std::expected.
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y clang-19 libclang-rt-19-dev llvm-19
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    # Debug keeps Qt's own assertions (container bounds) on; -O1 keeps the fuzzers fast.
    CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" -DQUILLET_BUILD_FUZZERS=ON \
        -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_BENCHMARKS=OFF
fi
taskset -c "$cpus" cmake --build "$build" --target quillet_fuzzers -j2

targets=(${FUZZ_TARGETS:-$(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')})
shards="$workers"
run="$build/fuzz-run"
mkdir -p "$run"

# No allocation stacks while fuzzing: AddressSanitizer keeps every distinct one for good, and over an hour
# its look-ups grew to a quarter of a shard's time (and its memory towards the RSS limit), so shards slowed
# down the longer they ran. What is detected stays the same; a found input run again alone
# (`build-fuzz/<target> <input>`, without this option) reports where its memory was allocated and freed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:allocator_may_return_null=1:malloc_context_size=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
export QT_LOGGING_RULES="com.quillet.*=false"
export QT_QPA_PLATFORM=offscreen

# The executions a fuzzer's log reports.
executed() {
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$1" | tail -1 | grep -o '[0-9]*$' || true)
    [[ -n "$runs" ]] || runs=$(grep -o '^#[0-9]*' "$1" | tail -1 | tr -d '#' || true)
    echo "${runs:-0}"
}

# Every round's executions in a target's run.
executed_in_run() {
    local total=0 log
    for log in "$run/$1"/shard-*.log; do
        [[ -e "$log" ]] && total=$((total + $(executed "$log")))
    done
    echo "$total"
}

# Each run starts its targets afresh (or goes on with their last run) and leaves the others' results, so
# runs of different targets may share the build folder side by side.
jobs="$(mktemp "$run/jobs.XXXXXX")"
trap 'rm -f "$jobs"' EXIT
for target in "${targets[@]}"; do
    hash=$(sha256sum "$build/$target" | cut -d' ' -f1)
    left="$executions"
    if [[ "${FUZZ_CONTINUE:-}" == 1 && "$(cat "$run/$target/executable.sha256" 2>/dev/null)" == "$hash" ]]; then
        before=$(executed_in_run "$target")
        left=$((executions > before ? executions - before : 0))
        echo "$target: going on with its last run, $before executions done"
    else
        # A run made by another executable is kept beside the new one (the one before it goes).
        if [[ -d "$run/$target" ]]; then
            [[ "${FUZZ_CONTINUE:-}" == 1 ]] && echo "$target: its last run was made by another executable; kept as $target.previous, starting afresh"
            rm -rf "${run:?}/$target.previous"
            mv "$run/$target" "$run/$target.previous"
        fi
        mkdir -p "$run/$target/corpus"
        echo "$hash" >"$run/$target/executable.sha256"
    fi
    ((left > 0)) || continue
    for ((shard = 0; shard < shards; ++shard)); do
        echo "$target $shard $(((left + shards - 1) / shards))" >>"$jobs"
    done
done

# A timeout's input is a hang when, run again alone, it averages over a second over three runs or a run takes
# over a minute. (The first run carries the target's one-time set-up, which a busy core can stretch past a
# second on its own: timing each run against the limit counted such stalls as hangs and ended their shards.)
hangs_alone() {
    local target="$1" input="$2" ms
    "$build/$target" -timeout=60 -runs=3 "$input" >"$input.rerun.log" 2>&1 || return 0
    ms=$(grep -o 'Executed .* in [0-9]* ms' "$input.rerun.log" | grep -o '[0-9]* ms$' | grep -o '^[0-9]*' || true)
    [[ -z "$ms" ]] || ((ms > 3000))
}

# A shard runs its executions in rounds: a timeout stops the fuzzer, and when its input runs within the
# limit alone, it was a stall of the busy machine (kept as stall-*): the shard goes on with a new seed.
run_shard() {
    local target="$1" shard="$2" left="$3" dir="$run/$1"
    local dict=() round=0 started=$SECONDS seconds log timeout
    [[ -f "$root/fuzz/dict/$target.dict" ]] && dict=("-dict=$root/fuzz/dict/$target.dict")
    mkdir -p "$dir/shard-$shard"
    # A run gone on with keeps its earlier rounds' logs (and seeds).
    while [[ -e "$dir/shard-$shard.$round.log" ]]; do round=$((round + 1)); done
    while ((left > 0)); do
        seconds=0
        if [[ -n "${FUZZ_SECONDS:-}" ]]; then
            seconds=$((FUZZ_SECONDS - (SECONDS - started)))
            ((seconds > 0)) || break
        fi
        log="$dir/shard-$shard.$round.log"
        "$build/$target" "$dir/corpus" "$root/fuzz/corpus/$target" "${dict[@]}" \
            -runs="$left" -max_total_time="$seconds" -seed=$((shard + 1 + 1000 * round)) -timeout=1 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$dir/shard-$shard/" >"$log" 2>&1 || true
        left=$((left - $(executed "$log")))
        timeout=$(find "$dir/shard-$shard" -name 'timeout-*' ! -name '*.log' | head -1)
        [[ -n "$timeout" ]] || break
        hangs_alone "$target" "$timeout" && break
        mv "$timeout" "${timeout/timeout-/stall-}"
        round=$((round + 1))
    done
}
export -f run_shard executed hangs_alone
export root build run FUZZ_SECONDS

started=$(date +%s)
echo "fuzzing ${#targets[@]} targets, $executions executions each, in $shards shards, $workers at a time on cores $cpus"
taskset -c "$cpus" xargs -r -P "$workers" -L 1 bash -c 'run_shard "$0" "$1" "$2"' <"$jobs"
elapsed=$(($(date +%s) - started))

found=0
printf '\n%-24s %14s %8s %6s %10s %14s\n' target executions crashes hangs sanitizer 'stalls (load)'
for target in "${targets[@]}"; do
    total=$(executed_in_run "$target") crashes=0 hangs=0 reports=0
    for log in "$run/$target"/shard-*.log; do
        reports=$((reports + $(grep -c -E '^==[0-9]+==ERROR: (Address|Leak)Sanitizer|runtime error:' "$log" || true)))
    done
    crashes=$(find "$run/$target" -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' | wc -l)
    # A busy machine can stall a process past the limit: a hang counts when its input, run again alone,
    # takes over a second again.
    hangs=0
    stalls=$(find "$run/$target" -name 'stall-*' ! -name '*.log' | wc -l)
    while IFS= read -r input; do
        if ! hangs_alone "$target" "$input"; then
            stalls=$((stalls + 1))
            mv "$input" "${input/timeout-/stall-}"
        else
            hangs=$((hangs + 1))
        fi
    done < <(find "$run/$target" -name 'timeout-*' ! -name '*.log')
    printf '%-24s %14s %8s %6s %10s %14s\n' "$target" "$total" "$crashes" "$hangs" "$reports" "$stalls"
    if ((crashes + hangs + reports > 0)); then
        found=1
        find "$run/$target" \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) \
            ! -name '*.log' -printf '    %p\n'
    fi
done
echo "time: ${elapsed}s on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)), $(date -u +%F)"
exit "$found"
