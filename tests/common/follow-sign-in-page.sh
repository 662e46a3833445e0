#!/usr/bin/env bash
# A stand-in web browser for tests: loads the page it is given and, like a browser following the
# sign-in page's redirect, hands the quillet:// link it is sent to the app.
set -eu
location=$(curl -s -o /dev/null -w '%{redirect_url}' "$1")
[ -n "$location" ] && exec "$QUILLET_EXECUTABLE_FOR_BROWSER" "$location"
