#!/usr/bin/env bash
# Runs a command inside a private desktop session: temporary HOME and XDG folders, a D-Bus session
# with an unlocked keyring, an X display with a window manager, a headless weston with XWayland (for the
# Wayland session check), and an audio server with a null sink (PulseAudio, or PipeWire with
# QUILLET_AUDIO_SERVER=pipewire).
# Usage: scripts/lib/test-session.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${QUILLET_SESSION_INNER:-}" ]; then
    root=$(mktemp -d -t quillet-session.XXXXXX)
    mkdir -p "$root/home" "$root/runtime"
    chmod 700 "$root/runtime"
    status=0
    env QUILLET_SESSION_INNER="$root" HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" \
        XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
        XDG_CACHE_HOME="$root/home/.cache" \
        dbus-run-session -- bash "$0" "$@" || status=$?
    rm -rf "$root"
    exit $status
fi

source "$(dirname "$0")/session.sh"
trap session_cleanup EXIT
start_keyring "$QUILLET_SESSION_INNER"
start_x11 "$QUILLET_SESSION_INNER"
start_weston "$QUILLET_SESSION_INNER"
start_audio "$QUILLET_SESSION_INNER"
"$@"
