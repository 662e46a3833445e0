#!/usr/bin/env bash
# Makes the package (scripts/package.sh) and checks it as a user gets it, and leaves this machine as it was:
# 1. What the package holds and what its Depends bring (scripts/lib/package-contents-check.sh): everything the
#    app opens at run time, on a machine that has nothing else installed; and no folder of this machine named
#    in its programs.
# 2. Installed with apt-get --no-install-recommends in a throwaway root: this machine's system folders seen
#    through overlays in a private mount namespace, so that nothing is installed here and a Quillet the user
#    installed stays as it is (inside, it is removed first). There the installed Quillet is started in a private
#    desktop session and looked at (scripts/lib/installed-app-check.sh), then the package is removed and
#    nothing of it may be left outside the user's folders. Where no such root can be made (no overlay mounts),
#    this is done on the machine itself when Quillet is not installed, and skipped, with the reason, when it is.
# Saves the screenshot of the installed app's welcome window under the build's screenshots/. Needs root or sudo.
# scripts/test.sh runs it.
#   QUILLET_BUILD_DIR   the build to package from (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check-package: $*" >&2; exit 1; }
no_throwaway_root=75

installed_version() {
    { dpkg-query -W -f='${Status} ${Version}' quillet 2>/dev/null || true; } | sed -n 's/^install ok installed //p'
}

# What lies outside the user's folders with the app's name in it, before and after: the system's folders and
# the shared temporary one (without the scripts' own session and check folders).
outside_user_folders() {
    find /usr /etc /opt /srv /var -xdev -iname '*quillet*' 2>/dev/null | sort
    find /tmp -maxdepth 1 -iname '*quillet*' ! -name 'quillet-*.??????' 2>/dev/null | sort
}

# Installs the package, starts the installed app and looks at it, removes the package and checks that nothing of
# it is left, in the root this runs in. as_root and as_user are how commands run as either; the caller removes
# the folder STATE.
install_check() { # DEB SHOT BUILD_NUMBER STATE
    local deb="$1" shot="$2" build_number="$3" state="$4" status=0 held path cache added
    outside_user_folders >"$state/before"
    # Depends alone must bring what it needs: the recommended extras are left out.
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb"
    held=$(dpkg-query -L quillet)
    "${as_user[@]}" scripts/lib/test-session.sh bash scripts/lib/installed-app-check.sh "$shot" "$build_number" ||
        status=$?
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y quillet
    [ "$status" -eq 0 ] || fail "the installed app failed its check (see above)"

    # Every file the package held has gone, and the desktop's caches forget it.
    local left=()
    while read -r path; do
        if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
    done <<<"$held"
    ((${#left[@]} == 0)) || fail "left after removal: ${left[*]}"
    for cache in /usr/share/applications/mimeinfo.cache /usr/share/icons/hicolor/icon-theme.cache; do
        if [ -f "$cache" ] && grep -qa quillet "$cache"; then fail "$cache still names Quillet"; fi
    done
    outside_user_folders >"$state/after"
    added=$(comm -13 "$state/before" "$state/after")
    [ -z "$added" ] || fail "left outside the user's folders: $added"
}

# Inside the private mount namespace, as root: the throwaway root, then the install check in it.
if [ -n "${QUILLET_CHECK_THROWAWAY_ROOT:-}" ]; then
    deb="$1" shot="$2" build_number="$3" uid="$4" gid="$5"
    layers=$(mktemp -d -t quillet-check.XXXXXX)
    mounted=()
    # The mounts would end with the namespace; the layers go with them.
    unmount_layers() {
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}"; done
        rm -rf "$layers"
    }
    trap unmount_layers EXIT
    for dir in /usr /etc /var /opt /srv; do
        [ -d "$dir" ] || continue
        mkdir -p "$layers/upper$dir" "$layers/work$dir"
        mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layers/upper$dir,workdir=$layers/work$dir" "$dir" \
            2>"$layers/mount.log" || { cat "$layers/mount.log" >&2; exit $no_throwaway_root; }
        mounted+=("$dir")
    done
    as_root=()
    as_user=()
    [ "$uid" -eq 0 ] || as_user=(setpriv --reuid="$uid" --regid="$gid" --init-groups --)
    if [ -n "$(installed_version)" ]; then
        echo "check-package: in the throwaway root, the Quillet installed on this machine is removed first"
        env DEBIAN_FRONTEND=noninteractive apt-get purge -y quillet
    fi
    mkdir "$layers/state"
    install_check "$deb" "$shot" "$build_number" "$layers/state"
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
build_dir="${QUILLET_BUILD_DIR:-build}"
build_path=$(realpath -m -- "$build_dir")
work=$(mktemp -d -t quillet-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
bash scripts/package.sh | tee "$work/package.log"
deb=$(sed -n 's/^package: //p' "$work/package.log" | tail -n1)
build_number=$(sed -n 's/^package: build //p' "$work/package.log")
[ -f "$deb" ] || fail "scripts/package.sh made no package"
deb=$(realpath "$deb")

bash scripts/lib/package-contents-check.sh "$deb" . "$build_path"

mkdir -p "$build_path/screenshots"
shot="$build_path/screenshots/installed-welcome-$(date +%Y%m%d-%H%M%S).png"
status=0
if "${sudo_cmd[@]}" unshare --mount --propagation private true 2>/dev/null; then
    "${sudo_cmd[@]}" env QUILLET_CHECK_THROWAWAY_ROOT=1 unshare --mount --propagation private \
        bash "$PWD/scripts/check-package.sh" "$deb" "$shot" "$build_number" "$(id -u)" "$(id -g)" || status=$?
else
    status=$no_throwaway_root
fi
case "$status" in
0) where="in a throwaway root" ;;
"$no_throwaway_root")
    version=$(installed_version)
    if [ -n "$version" ]; then
        echo "check-package: skipped installing, starting and removing the package: Quillet $version is installed" \
            "on this machine, which that would replace, and no throwaway root (a private mount namespace with" \
            "overlays) can be made here"
        exit 0
    fi
    as_root=("${sudo_cmd[@]}")
    as_user=()
    install_check "$deb" "$shot" "$build_number" "$work"
    where="on this machine"
    ;;
*) exit "$status" ;;
esac
echo "check-package: installed $where, started (screenshot $shot), removed; nothing of it is left"
