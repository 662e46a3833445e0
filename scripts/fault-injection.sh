#!/usr/bin/env bash
# Fault injection through the cloud stand-in: the real app in a meeting, listening to speech, while the
# stand-in drops and closes the speech-to-text connection (100 times by default) and answers questions with
# error bursts, stalled, endless, malformed and 50 MB streams. Prints faults injected and survived, frames
# lost and duplicated, status lines that lied, mixed answers and the inspection socket's latency.
# Usage: scripts/fault-injection.sh [BUILD_DIR] [SPEECH_FAULTS]   (default: build 100)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
faults=${2:-100}
cmake --build "$build" -j2 --target fault_injection quillet quillet-inspectable
exec scripts/lib/test-session.sh "$build/reliability/fault_injection" "$faults"
