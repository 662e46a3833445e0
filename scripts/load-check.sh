#!/usr/bin/env bash
# Runs the whole test suite several times in a row while another process keeps every core busy, and
# prints how many runs passed and which tests failed in each. The suite must pass on a loaded machine:
# tests wait for the conditions they check, never for a fixed time.
#
# Usage: scripts/load-check.sh [runs]            (default 5 runs)
#   QUILLET_BUILD_DIR  the build to test (default: build)
#   QUILLET_LOAD_JOBS  ctest's parallel jobs (default: 2, as the ordinary whole-suite run)
# The load is `stress-ng --cpu N`, N = the cores this script may use (nproc honours `taskset`). Each run
# gets a fresh test session (scripts/lib/test-session.sh). Logs stay in a temporary folder named at the end.
# Exits non-zero unless every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-5}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [runs]" >&2; exit 2; }
build_dir="${QUILLET_BUILD_DIR:-build}"
jobs="${QUILLET_LOAD_JOBS:-2}"
[ -f "$build_dir/CTestTestfile.cmake" ] || { echo "load-check: no test build in $build_dir (build with -DQUILLET_BUILD_TESTS=ON)" >&2; exit 2; }
command -v stress-ng >/dev/null || { echo "load-check: needs stress-ng (scripts/setup-deps.sh installs it)" >&2; exit 2; }

cores=$(nproc)
logs=$(mktemp -d -t quillet-load-check.XXXXXX)
stress_pid=""
sampler_pid=""
stop_load() {
    [ -n "$sampler_pid" ] && kill "$sampler_pid" 2>/dev/null || true
    if [ -n "$stress_pid" ]; then
        kill "$stress_pid" 2>/dev/null || true
        wait "$stress_pid" 2>/dev/null || true
    fi
    stress_pid=""
    sampler_pid=""
}
trap stop_load EXIT
trap 'exit 130' INT TERM

stress-ng --cpu "$cores" --quiet &
stress_pid=$!
# The one-minute load average every 15 s, for the report.
(while sleep 15; do cut -d' ' -f1 /proc/loadavg; done) >"$logs/loadavg" &
sampler_pid=$!
echo "load-check: stress-ng --cpu $cores on $(uname -n), $runs runs of the whole suite (ctest -j$jobs), logs in $logs"

passed=0
summary=()
for run in $(seq "$runs"); do
    log="$logs/run-$run.log"
    start=$(date +%s)
    status=0
    scripts/lib/test-session.sh ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" \
        >"$log" 2>&1 || status=$?
    seconds=$(($(date +%s) - start))
    # ctest lists each failed test as "<tab>  N - name (Failed)" after "The following tests FAILED:".
    failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) (.*/\1/p' |
        tr '\n' ' ')
    count=$(wc -w <<<"$failed")
    totals=$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        line="run $run: passed ($totals) in ${seconds}s"
    else
        line="run $run: FAILED, $count tests failed: ${failed:-(see log)} in ${seconds}s"
    fi
    summary+=("$line")
    echo "load-check: $line"
done

stop_load
load=$(sort -n "$logs/loadavg" | awk '{ v[NR] = $1; s += $1 } END { if (NR) printf "min %.1f, mean %.1f, max %.1f over %d samples", v[1], s / NR, v[NR], NR; else print "not sampled" }')
echo
echo "load-check: ${passed} of ${runs} runs passed with every one of ${cores} cores kept busy"
printf '  %s\n' "${summary[@]}"
echo "  load average (1 min): $load"
echo "  logs: $logs"
[ "$passed" -eq "$runs" ]
