#!/usr/bin/env bash
# Floods the running app's single-instance socket with connections that never send a line (19,000 held
# for 20 s) while its inspection socket is pinged every 50 ms; prints the pings' latency before and during
# the flood, the descriptors the app held at most and the messages that still got through.
# Usage: scripts/socket-flood.sh [extra options of reliability/socket_flood.py]. Builds the inspectable app
# first (QUILLET_BUILD_DIR, default build/) and runs it inside the test session.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QUILLET_BUILD_DIR:-build}"
source scripts/lib/build.sh
build_target "$build_dir" quillet-inspectable

echo "socket flood on $(hostname), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores available"
exec scripts/lib/test-session.sh python3 reliability/socket_flood.py "$build_dir/tests/quillet-inspectable" "$@"
