#!/usr/bin/env bash
# Stops or starts again the test session's pulse server (PulseAudio or PipeWire's), as the session
# started it: same socket, null sink "ci_sink" the default output. Run inside the session.
# Usage: scripts/lib/audio-server.sh stop|start
set -euo pipefail
source "$(dirname "$0")/session.sh"
[ -n "${QUILLET_AUDIO_DIR:-}" ] || { echo "audio-server: not inside a test session" >&2; exit 2; }
case "${1:-}" in
stop) stop_pulse_server ;;
start) start_pulse_server ;;
*) echo "usage: $0 stop|start" >&2; exit 2 ;;
esac
