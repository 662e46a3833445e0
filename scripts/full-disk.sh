#!/usr/bin/env bash
# Tries every durable write of the app (a meeting's end, a checkpoint, the history index, the profile,
# the settings, the library) on a really full disk: a 4 MB tmpfs mounted for the run in a mount namespace
# of its own (as root, or in a user namespace), filled to the last byte before each write. Prints per
# write the trials, the failures reported, the files left intact and the last saves read back; exits
# non-zero on any loss.
# Usage: scripts/full-disk.sh [trials] (default 5). Builds the harness first (QUILLET_BUILD_DIR, default
# build/).
set -euo pipefail
cd "$(dirname "$0")/.."

trials="${1:-5}"
build_dir="${QUILLET_BUILD_DIR:-build}"
source scripts/lib/build.sh
build_target "$build_dir" quillet-full-disk

harness="$(realpath "$build_dir/reliability/quillet-full-disk")"
mount_point="$(mktemp -d)"
trap 'rmdir "$mount_point"' EXIT
# The tmpfs lives in a mount namespace of the run's own: it goes when the run ends, however it ends.
run='mount -t tmpfs -o size=4m,mode=0700 quillet-full-disk "$0" && exec "$1" "$0" --trials "$2"'
echo "full disk on $(hostname), $(date -u '+%Y-%m-%d %H:%M UTC'), a 4 MB tmpfs"
if [ "$(id -u)" = 0 ]; then
    unshare --mount --propagation private sh -c "$run" "$mount_point" "$harness" "$trials"
else
    unshare --user --map-root-user --mount sh -c "$run" "$mount_point" "$harness" "$trials"
fi
