#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer in its own
# folder, runs the whole suite in the test session and prints what it found. Exits non-zero when a test
# fails or any sanitizer report was written. Not part of CI's default run: the build alone takes a while.
# Usage: scripts/sanitize.sh [ctest arguments, e.g. -R tst_account]
# Environment: QUILLET_SANITIZE_DIR (build folder, default build-sanitize), QUILLET_SANITIZE_JOBS (build
# jobs, default 2), QUILLET_SANITIZE_TEST_JOBS (tests at once, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

bash scripts/setup-deps.sh
# The symbolizer turns report addresses into function names and lines.
if ! command -v llvm-symbolizer >/dev/null 2>&1; then
    echo "sanitize: installing llvm (llvm-symbolizer)"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends llvm ||
        { "${sudo_cmd[@]}" apt-get update && "${sudo_cmd[@]}" apt-get install -y --no-install-recommends llvm; }
fi

build_dir="${QUILLET_SANITIZE_DIR:-build-sanitize}"
build_jobs="${QUILLET_SANITIZE_JOBS:-2}"
test_jobs="${QUILLET_SANITIZE_TEST_JOBS:-3}"

# -O0 builds in half the time of -O1 under the sanitizers (the run is slower for it); -g1 gives reports their
# lines without full debug information. Tests only slow under the sanitizers get three times their limit.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" \
    -DQUILLET_SANITIZE=ON -DQUILLET_BUILD_TESTS=ON -DQUILLET_BUILD_BENCHMARKS=OFF -DQUILLET_TEST_TIMEOUT_FACTOR=3
cmake --build "$build_dir" -j "$build_jobs"

# Every report goes to its own file (one per process, child processes of the tests included), so none is
# lost in a test's captured output.
reports="$repo/$build_dir/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$repo/scripts/lib/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"

log="$repo/$build_dir/sanitize-ctest.log"
status=0
scripts/lib/test-session.sh ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$test_jobs" "$@" \
    2>&1 | tee "$log" || status=$?

report_files=()
for f in "$reports"/*; do [ -s "$f" ] && report_files+=("$f"); done
echo
echo "==== sanitizer summary ===="
grep -E '^[0-9]+% tests passed' "$log" || echo "ctest printed no result line"
echo "reports: ${#report_files[@]}"
for f in "${report_files[@]}"; do
    echo "---- $(basename "$f"): $(grep -m1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$f" || head -n1 "$f")"
    grep -E '^SUMMARY:' "$f" || true
done
[ "${#report_files[@]}" -eq 0 ] || status=1
exit "$status"
