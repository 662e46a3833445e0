#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting, builds, and runs every test; the whole run also checks the
# package (scripts/check-package.sh). Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
build_dir="${QUILLET_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=ON
cmake --build "$build_dir" --target format-check
cmake --build "$build_dir"

jobs=$(nproc)
scripts/lib/test-session.sh ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "$@"

# The whole run only: the audio tests once more on PipeWire's pulse server, which most desktops run now, and
# the package, installed, started and removed again as a user would.
if [ $# -eq 0 ]; then
    QUILLET_AUDIO_SERVER=pipewire scripts/lib/test-session.sh ctest --test-dir "$build_dir" --output-on-failure \
        --no-tests=error -j "$jobs" -R '^(tst_pulse_capture|tst_speech_fidelity|tst_main_road)$'
    QUILLET_BUILD_DIR="$build_dir" bash scripts/check-package.sh
fi
