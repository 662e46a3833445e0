#!/usr/bin/env bash
# Installs what is missing, builds, starts the local cloud stand-in and the app pointed at it.
# Without a display, runs everything on a private X server, saves a screenshot of the overlay,
# prints its path and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${QUILLET_RUN_INNER:-}" ]; then
    bash scripts/setup-deps.sh
    exec env QUILLET_RUN_INNER=1 dbus-run-session -- bash "$0" "$@"
fi
[ -n "${QUILLET_RUN_INNER:-}" ] || bash scripts/setup-deps.sh

build_dir="${QUILLET_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target quillet quillet-devcloud

source scripts/lib/session.sh
trap session_cleanup EXIT
run_dir=$(mktemp -d -t quillet-run.XXXXXX)
SESSION_CLEANUP+=("rm -rf '$run_dir'")

headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    start_x11 "$run_dir"
fi

"$build_dir/devcloud/quillet-devcloud" --port 0 >"$run_dir/devcloud.log" 2>&1 &
devcloud_pid=$!
SESSION_CLEANUP+=("stop_pid $devcloud_pid")
for n in $(seq 100); do grep -q '^listening on ' "$run_dir/devcloud.log" && break; sleep 0.1; done
cloud_url=$(sed -n 's/^listening on //p' "$run_dir/devcloud.log" | head -n1)
[ -n "$cloud_url" ] || { echo "run: the cloud stand-in did not start" >&2; cat "$run_dir/devcloud.log" >&2; exit 1; }
echo "run: cloud stand-in at $cloud_url"

# A desktop session hands quillet:// links (the browser's sign-in redirect) to this build.
if [ "$headless" = 0 ] && command -v xdg-mime >/dev/null 2>&1; then
    apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$apps"
    sed "s|^Exec=.*|Exec=$repo/$build_dir/quillet %u|; s|^Name=.*|Name=Quillet (development build)|" \
        packaging/quillet.desktop >"$apps/quillet-dev.desktop"
    xdg-mime default quillet-dev.desktop x-scheme-handler/quillet || true
fi

"$build_dir/quillet" --cloud-url "$cloud_url" &
app_pid=$!
SESSION_CLEANUP+=("stop_pid $app_pid")

if [ "$headless" = 0 ]; then
    wait "$app_pid" || true
    exit 0
fi

overlay_shown() { [[ "$(xwininfo -root -tree 2>/dev/null)" == *'("quillet" "Quillet")'* ]]; }
for n in $(seq 200); do overlay_shown && break; sleep 0.1; done
overlay_shown || { echo "run: the overlay did not appear" >&2; exit 1; }
sleep 1.5 # the deferred launch task runs half a second after start; let it write its status line
mkdir -p "$repo/$build_dir/screenshots"
shot="$repo/$build_dir/screenshots/overlay-$(date +%Y%m%d-%H%M%S).png"
import -window root -crop 1920x1080+0+0 "$shot"
echo "run: Quillet is up (signed out it shows its welcome window); screenshot saved to $shot"
