#!/usr/bin/env bash
# Makes the package (scripts/package.sh), installs it on this machine with apt-get as a user would, starts
# the installed Quillet in a private desktop session and looks at it (scripts/lib/installed-app-check.sh),
# then removes the package and checks that nothing of it is left outside the user's folders. Saves the
# screenshot of the installed app's welcome window under the build's screenshots/. Needs root or sudo; stops
# at once when Quillet is installed already, which it would otherwise remove. scripts/test.sh runs it.
#   QUILLET_BUILD_DIR   the build to package from (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check-package: $*" >&2; exit 1; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q 'install ok installed' &&
    fail "Quillet is installed already: remove it first (apt-get purge quillet)"

build_dir="${QUILLET_BUILD_DIR:-build}"
build_path=$(realpath -m -- "$build_dir")
work=$(mktemp -d -t quillet-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
bash scripts/package.sh | tee "$work/package.log"
deb=$(sed -n 's/^package: //p' "$work/package.log" | tail -n1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"

# What lies outside the user's folders with the app's name in it, before and after: the system's folders and
# the shared temporary one (without the scripts' own session folders).
outside_user_folders() {
    find /usr /etc /opt /srv /var -xdev -iname '*quillet*' 2>/dev/null | sort
    find /tmp -maxdepth 1 -iname '*quillet*' ! -name 'quillet-*.??????' 2>/dev/null | sort
}
outside_user_folders >"$work/before"

export DEBIAN_FRONTEND=noninteractive
# Depends alone must bring what it needs: the recommended extras are left out.
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$(realpath "$deb")"
held=$(dpkg-query -L quillet)

mkdir -p "$build_path/screenshots"
shot="$build_path/screenshots/installed-welcome-$(date +%Y%m%d-%H%M%S).png"
status=0
scripts/lib/test-session.sh bash scripts/lib/installed-app-check.sh "$shot" || status=$?

"${sudo_cmd[@]}" apt-get purge -y quillet
[ "$status" -eq 0 ] || fail "the installed app failed its check (see above)"

# Every file the package held has gone, and the desktop's caches forget it.
left=()
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done <<<"$held"
((${#left[@]} == 0)) || fail "left after removal: ${left[*]}"
for cache in /usr/share/applications/mimeinfo.cache /usr/share/icons/hicolor/icon-theme.cache; do
    if [ -f "$cache" ] && grep -qa quillet "$cache"; then fail "$cache still names Quillet"; fi
done
outside_user_folders >"$work/after"
added=$(comm -13 "$work/before" "$work/after")
[ -z "$added" ] || fail "left outside the user's folders: $added"
echo "check-package: installed, started (screenshot $shot), removed; nothing of it is left"
