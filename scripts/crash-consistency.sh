#!/usr/bin/env bash
# Kills a saving process with SIGKILL at random points, [trials] times per store (default 1000), and
# prints per store: trials, kills during a write, recovered at last save, at the one before, lost/corrupt.
# The stores: interview-store checkpoints, meeting ends (a checkpoint, then the compaction into a new
# snapshot, with the kills that landed inside the compaction counted), library saves, settings writes.
# Usage: scripts/crash-consistency.sh [trials] [extra harness options, e.g. --seed 42 or a store name]
# Builds the harness first when needed (QUILLET_BUILD_DIR, default build/). Exits non-zero on any loss.
set -euo pipefail
cd "$(dirname "$0")/.."

trials="${1:-1000}"
shift || true
build_dir="${QUILLET_BUILD_DIR:-build}"
source scripts/lib/build.sh
build_target "$build_dir" quillet-crash-consistency

echo "crash consistency on $(hostname), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores available"
exec "$build_dir/reliability/quillet-crash-consistency" --trials "$trials" "$@"
