#!/usr/bin/env bash
# Run by scripts/check-package.sh inside a private desktop session (scripts/lib/test-session.sh): starts the
# installed Quillet as its desktop entry does, checks its version and build, that it is a release, that it says
# it is installed and shows its welcome window (by the screenshot's pixels), and that a quillet:// link
# reaches it.
# Usage: installed-app-check.sh SCREENSHOT.png BUILD_NUMBER
set -euo pipefail
cd "$(dirname "$0")/../.."
shot="$1"
build_number="$2"
fail() { echo "installed-app-check: $*" >&2; exit 1; }

entry=/usr/share/applications/quillet.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=${exec_line%% *}
[ "$(command -v "$program")" = /usr/bin/quillet ] || fail "the desktop entry's command $program is not /usr/bin/quillet"

version=$("$program" --version)
expected="Quillet $(dpkg-query -W -f='${Version}' quillet)"
[ "$version" = "$expected" ] || fail "quillet --version says \"$version\", not \"$expected\""
# A release build takes none of the development options.
if "$program" --cloud-url http://127.0.0.1:9 --version >/dev/null 2>&1; then fail "the installed program takes --cloud-url"; fi

# As the desktop starts it: the entry's command, its %u left out when no link is opened.
log="$QUILLET_SESSION_INNER/installed-app.log"
"$program" >"$log" 2>&1 &
app=$!
source scripts/lib/app-windows.sh
welcome=$(largest_window 800) || { cat "$log" >&2; fail "the welcome window did not appear"; }
# Once the window manager has placed it and its first frame is drawn (its pixels are no longer the screen's
# black).
placed=""
for n in $(seq 100); do
    geometry=$(xdotool getwindowgeometry "$welcome")
    shoot "$welcome" "$shot"
    [ "$geometry" = "$placed" ] && [ "$(convert "$shot" -format '%[fx:mean>0.05]' info:)" = 1 ] && break
    placed=$geometry
    sleep 0.2
done
# The welcome window: its dark background, the logo's blue and violet and the sign-in button's coral.
share() { convert "$shot" -fx "$1" -format '%[fx:mean]' info:; }
background=$(share 'r<0.15 && g<0.15 && b<0.15')
logo=$(share 'b>0.8 && r<0.5 && g<0.65')
button=$(share 'r>0.85 && g>0.3 && g<0.5 && b>0.35 && b<0.55')
awk -v d="$background" -v l="$logo" -v b="$button" 'BEGIN { exit !(d > 0.6 && l > 0.015 && b > 0.02) }' ||
    fail "$shot does not show the welcome window (background $background, logo $logo, button $button)"
grep -q 'Installed build: /usr/bin/quillet' "$log" || { cat "$log" >&2; fail "the app does not say it is installed"; }
# The build it names in its log: its version directly followed by the build number the package gave it.
build="${version#Quillet }($build_number)"
grep -qF "build=$build" "$log" ||
    fail "the app names its build \"$(sed -n 's/.* build=\([^ ]*\).*/\1/p' "$log" | head -n1)\", not \"$build\""

# A quillet:// link goes to the desktop entry's command, which hands it to the running copy and exits.
[ "$(xdg-mime query default x-scheme-handler/quillet)" = quillet.desktop ] ||
    fail "quillet.desktop does not handle quillet:// links"
timeout 30 xdg-open 'quillet://auth/callback?code=check&state=check' || fail "opening a quillet:// link failed"
# Only this session's: a Quillet the user runs outside it is none of the check's.
installed=0
for pid in $(pgrep -x quillet || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = /usr/bin/quillet ] &&
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -x "QUILLET_SESSION_INNER=$QUILLET_SESSION_INNER" >/dev/null &&
        installed=$((installed + 1))
done
[ "$installed" = 1 ] || fail "$installed installed Quillets run after the link was handed over, not 1"
kill -0 "$app" 2>/dev/null || fail "the running Quillet ended when the link came"

kill "$app"
wait "$app" || true
echo "installed-app-check: $version started from its desktop entry, showed its welcome window and took a quillet:// link"
