#!/usr/bin/env bash
# Runs the app in a meeting against a cloud stand-in that misbehaves (an answer stream whose line never
# ends, a 50 MB final, a 1 MB final, 20,000 finals in a second) with its inspection socket pinged every
# 50 ms, and holds every ping to 100 ms (the test's own bound is looser, for loaded CI machines). Prints
# per fault the pings, the slowest, the 99th percentile and the app's peak memory above its start.
# Usage: scripts/hostile-services.sh [runs] (default 3). Builds the test first (QUILLET_BUILD_DIR, default
# build/); QUILLET_PING_BOUND_MS sets another bound.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-3}"
build_dir="${QUILLET_BUILD_DIR:-build}"
source scripts/lib/build.sh
build_target "$build_dir" tst_hostile_services

echo "hostile services on $(hostname), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for run in $(seq 1 "$runs"); do
    echo "run $run:"
    QUILLET_PING_BOUND_MS="${QUILLET_PING_BOUND_MS:-100}" scripts/lib/test-session.sh \
        "$build_dir/tests/e2e/tst_hostile_services" 2>&1 | grep -E 'QINFO|FAIL|Totals' || status=1
done
exit $status
