#!/usr/bin/env bash
# A stand-in web browser for tests: loads the page it is given and, like a browser following the
# sign-in page's redirect, hands the quillet:// link it is sent to the app. When QUILLET_BROWSER_DELIVERED
# names a file, it is created once the running app has taken the link: the app may finish signing in
# before that, and a test must not take the link's late bring-to-front for its own doing.
set -eu
location=$(curl -s -o /dev/null -w '%{redirect_url}' "$1")
[ -n "$location" ] || exit 1
status=0
"$QUILLET_EXECUTABLE_FOR_BROWSER" "$location" || status=$?
[ -z "${QUILLET_BROWSER_DELIVERED:-}" ] || touch "$QUILLET_BROWSER_DELIVERED"
exit "$status"
