#!/usr/bin/env bash
# Runs one whole session of the real app (sign in, a heard meeting, an answer, both exports, sign out) with
# every log category on, then scans every log line, file, environment and command line for the session's
# secrets and checks the modes of what the app wrote. Prints the figures; exits non-zero on any finding.
# Builds what it needs first (QUILLET_BUILD_DIR, default build/); runs inside the test session.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QUILLET_BUILD_DIR:-build}"
source scripts/lib/build.sh
build_target "$build_dir" tst_secrets

echo "secrets scan on $(hostname), $(date -u '+%Y-%m-%d %H:%M UTC')"
output=$(scripts/lib/test-session.sh ctest --test-dir "$build_dir" --output-on-failure -V -R '^tst_secrets$' 2>&1) &&
    status=0 || status=$?
if [ "$status" -ne 0 ]; then
    echo "$output"
else
    grep -o 'scanned .*' <<<"$output"
fi
exit "$status"
