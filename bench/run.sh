#!/usr/bin/env bash
# Builds the main-road harnesses where missing, runs them and prints one table: latency by stage, CPU
# while listening, resident memory, start-up time. Without an X display it runs itself inside a private
# test session (scripts/lib/test-session.sh), which the start-up row needs.
# Usage: bench/run.sh            (QUILLET_BUILD_DIR picks another build folder; logs go to <build>/bench-logs)
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$script")/.."
build_dir="${QUILLET_BUILD_DIR:-build}"
targets=(bench_main_road bench_startup bench_spoken_line quillet quillet-inspectable)
targets+=(bench_listening_cpu) # CPU while listening on the real audio server, run below
targets+=(bench_large_answer bench_speech_flood) # long answers' memory; the speech service's flood
targets+=(bench_application_streams)              # a meeting application's many streams

if [ -z "${QUILLET_BENCH_BUILT:-}" ]; then
    [ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ninja -C "$build_dir" -j "${QUILLET_BENCH_JOBS:-4}" "${targets[@]}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${QUILLET_SESSION_INNER:-}" ] && command -v Xvfb >/dev/null; then
    exec env QUILLET_BENCH_BUILT=1 scripts/lib/test-session.sh "$script" "$@"
fi

# An older build compared in one sitting is only read: its logs go elsewhere (QUILLET_BENCH_LOGS), and a
# harness it lacks runs from a newer build folder (QUILLET_BENCH_HARNESS_BUILD) against its app.
logs="${QUILLET_BENCH_LOGS:-$build_dir/bench-logs}"
harness_build="${QUILLET_BENCH_HARNESS_BUILD:-}"
mkdir -p "$logs"
rm -f "$logs"/*.log

# Runs one harness: its details are shown as it goes, its "@row" lines are kept for the table.
run() {
    local name=$1
    shift
    echo "== $name: $*"
    local status=0
    local harness=("$build_dir/bench/$1")
    if [ ! -x "${harness[0]}" ] && [ -n "$harness_build" ]; then
        harness=(env "QUILLET_APP_BUILD=$(cd "$build_dir" && pwd)" "$harness_build/bench/$1")
    fi
    shift
    "${harness[@]}" "$@" >"$logs/$name.log" 2>"$logs/$name.err" || status=$?
    grep -v '^@row' "$logs/$name.log" | sed 's/^/   /' || true
    if [ "$status" -ne 0 ]; then
        printf '@row\t%s\tfailed (exit %s)\t\tsee %s\n' "$name" "$status" "$logs/$name.err" >>"$logs/$name.log"
        tail -5 "$logs/$name.err" | sed 's/^/   /'
    fi
}

run latency bench_main_road latency
run listening bench_main_road listening
run meeting bench_main_road meeting
# Memory growth over a long meeting: two hours of transcript, answers and notes.
run meeting2h bench_main_road meeting 120
run startup bench_startup
run spoken bench_spoken_line
# What long answers kept in the chat cost, and what a cleared chat gives back; the window's longest
# pause while the speech service floods it.
run answers bench_large_answer memory
# Pausing, resuming and ending a meeting after long answers: the window's longest hold and memory.
run pause bench_large_answer pause
run flood bench_speech_flood
# One speaking stream among 1, 4, 16 and 32 of a meeting application's: the speech frames and the CPU.
run streams bench_application_streams 1 4 16 32

# CPU while listening on the real audio server: the real app's CPU plus the server's extra CPU over
# playing the same speech with nothing recording. A run moves by about 1 % of a core on a shared machine:
# it runs three times (QUILLET_BENCH_LISTENING_RUNS) and the row with the median figure joins the
# in-process CPU row in the table.
listening_runs="${QUILLET_BENCH_LISTENING_RUNS:-3}"
for ((i = 1; i <= listening_runs; ++i)); do
    run "listening_server$i" bench_listening_cpu
done
grep -h '^@row' "$logs"/listening_server*.log | sort -t$'\t' -k3,3g |
    awk '{ rows[NR] = $0 } END { if (NR) print rows[int((NR + 1) / 2)] }' >>"$logs/listening.log" || true

echo
echo "Quillet main road, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')), load average $(cut -d' ' -f1-3 /proc/loadavg)"
{
    printf 'Row\tMeasured\tGoal\tNote\n'
    for name in latency spoken listening meeting meeting2h startup answers flood streams; do
        grep -h '^@row' "$logs/$name.log" | cut -f2-
    done
} | awk -F'\t' '
    { for (i = 1; i <= 4; ++i) { cell[NR, i] = $i; if (i < 4 && length($i) > width[i]) width[i] = length($i) } }
    END { for (r = 1; r <= NR; ++r) printf "%-*s  %-*s  %-*s  %s\n", width[1], cell[r, 1], width[2], cell[r, 2], width[3], cell[r, 3], cell[r, 4] }'
