#!/usr/bin/env bash
# Installs what is missing, builds, starts the local cloud stand-in (which transcribes the speech it
# receives) and the app pointed at it.
# Without a display, runs everything in a private session folder (home, X server, keyring, audio server),
# signs in through the stand-in's page, saves screenshots of the welcome window and of the signed-in
# overlay, prints their paths and stops, leaving nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${QUILLET_RUN_INNER:-}" ]; then
    bash scripts/setup-deps.sh
    exec env QUILLET_RUN_INNER=1 dbus-run-session -- bash "$0" "$@"
fi
[ -n "${QUILLET_RUN_INNER:-}" ] || bash scripts/setup-deps.sh

build_dir="${QUILLET_BUILD_DIR:-build}"
# QUILLET_BUILD_DIR may be absolute or relative to the repository.
build_path=$(realpath -m -- "$build_dir")
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target quillet quillet-devcloud

source scripts/lib/session.sh
trap session_cleanup EXIT
run_dir=$(mktemp -d -t quillet-run.XXXXXX)
SESSION_CLEANUP+=("rm -rf '$run_dir'")

headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    # Every folder the app, Qt, the keyring and the audio server write to lives in the session folder.
    mkdir -p "$run_dir/home" "$run_dir/runtime"
    chmod 700 "$run_dir" "$run_dir/runtime"
    export HOME="$run_dir/home" XDG_RUNTIME_DIR="$run_dir/runtime" XDG_CONFIG_HOME="$run_dir/home/.config" \
        XDG_DATA_HOME="$run_dir/home/.local/share" XDG_CACHE_HOME="$run_dir/home/.cache" QUILLET_SESSION_INNER="$run_dir"
    start_x11 "$run_dir"
    start_keyring "$run_dir"
    start_audio "$run_dir"
    # The sign-in page's redirect comes back into this build, as a browser would hand it over.
    export BROWSER="$repo/tests/common/follow-sign-in-page.sh" QUILLET_EXECUTABLE_FOR_BROWSER="$build_path/quillet"
    # Xvfb has no GPU: Qt Quick's software renderer draws the first frame soonest.
    export QT_QUICK_BACKEND=software
fi

"$build_dir/devcloud/quillet-devcloud" --port 0 --recognise-speech >"$run_dir/devcloud.log" 2>&1 &
devcloud_pid=$!
SESSION_CLEANUP+=("stop_pid $devcloud_pid")
for n in $(seq 100); do grep -q '^listening on ' "$run_dir/devcloud.log" && break; sleep 0.1; done
cloud_url=$(sed -n 's/^listening on //p' "$run_dir/devcloud.log" | head -n1)
[ -n "$cloud_url" ] || { echo "run: the cloud stand-in did not start" >&2; cat "$run_dir/devcloud.log" >&2; exit 1; }
echo "run: cloud stand-in at $cloud_url"
# Its update feed is signed with its own key, which this development build is told to trust for the run.
for n in $(seq 50); do grep -q '^update feed key ' "$run_dir/devcloud.log" && break; sleep 0.1; done
update_key=$(sed -n 's/^update feed key //p' "$run_dir/devcloud.log" | head -n1)
[ -n "$update_key" ] || { echo "run: the cloud stand-in gave no update feed key" >&2; exit 1; }

# A desktop session hands quillet:// links (the browser's sign-in redirect) to this build.
if [ "$headless" = 0 ] && command -v xdg-mime >/dev/null 2>&1; then
    apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$apps"
    sed "s|^Exec=.*|Exec=$build_path/quillet %u|; s|^Name=.*|Name=Quillet (development build)|" \
        packaging/quillet.desktop >"$apps/quillet-dev.desktop"
    xdg-mime default quillet-dev.desktop x-scheme-handler/quillet || true
fi

"$build_dir/quillet" --cloud-url "$cloud_url" --update-key "$update_key" &
app_pid=$!
SESSION_CLEANUP+=("stop_pid $app_pid")

if [ "$headless" = 0 ]; then
    wait "$app_pid" || true
    exit 0
fi

source scripts/lib/app-windows.sh
mkdir -p "$build_path/screenshots"
stamp=$(date +%Y%m%d-%H%M%S)
# The welcome window is the wide one (up to 1000 by 620 on this 1920 by 1080 screen); the overlay is smaller.
welcome=$(largest_window 800) || { echo "run: the welcome window did not appear" >&2; exit 1; }
sleep 2 # the deferred launch task runs half a second after start; let it write its status line and draw
welcome_shot="$build_path/screenshots/welcome-$stamp.png"
shoot "$welcome" "$welcome_shot"

# Signing in: the welcome window's button has the keyboard focus.
xdotool windowactivate --sync "$welcome" key Return
for n in $(seq 200); do viewable "$welcome" || break; sleep 0.1; done
viewable "$welcome" && { echo "run: signing in through the stand-in's page did not finish" >&2; exit 1; }
overlay=$(largest_window 1) || { echo "run: the overlay did not appear" >&2; exit 1; }
sleep 2 # the account's profile and the ready status arrive right after the sign-in
overlay_shot="$build_path/screenshots/overlay-$stamp.png"
shoot "$overlay" "$overlay_shot"
echo "run: Quillet is up and signed in to the cloud stand-in; screenshots saved to"
echo "  $welcome_shot (welcome window)"
echo "  $overlay_shot (overlay, signed in)"
