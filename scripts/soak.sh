#!/usr/bin/env bash
# A long meeting on the real audio pipeline: the app listens to read speech looping into the test
# session's null sink and answers a typed question now and then, while its memory, open files, threads,
# speech-stream reconnects and interview journal are sampled every minute. Prints the figures; exits
# non-zero when a goal is missed (memory flat within 20 MB after the first ten minutes, files and threads
# flat, no reconnect storm, the journal folding at its size limit).
# Usage: scripts/soak.sh [minutes] [clock rate]    (default 180 minutes at rate 1)
#   A rate above 1 runs the app's clock (its timers, checkpoints, retries, the meeting's time) and the
#   schedule of samples and questions that much faster; the speech plays in real time. `180 2` is a
#   three-hour meeting in 90 minutes.
#   QUILLET_BUILD_DIR  the build holding reliability/soak_meeting (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes="${1:-180}"
rate="${2:-1}"
[[ "$minutes" =~ ^[1-9][0-9]*$ && "$rate" =~ ^([1-9]|10)(\.[0-9]+)?$ ]] ||
    { echo "usage: $0 [minutes] [clock rate from 1 to 10]" >&2; exit 2; }
build_dir="${QUILLET_BUILD_DIR:-build}"
harness="$build_dir/reliability/soak_meeting"
[ -x "$harness" ] || { echo "soak: build $harness first (cmake --build $build_dir --target soak_meeting)" >&2; exit 2; }
echo "soak: $minutes minutes at clock rate $rate on $(uname -n), started $(date -u +%FT%TZ)"
# The app's own log goes through too: a quit that leaves the meeting unsaved says so there.
log="$(mktemp -t quillet-soak.XXXXXX)"
trap 'rm -f "$log"' EXIT
status=0
scripts/lib/test-session.sh "$harness" "$minutes" "$rate" 2>&1 | tee "$log" || status=$?
if grep -q "quitting with a meeting not fully saved" "$log"; then
    echo "soak: FAILED: the app quit with the meeting not fully saved"
    status=1
fi
exit "$status"
