#!/usr/bin/env bash
# Builds everything with clang-19's AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer in
# its own folder, runs the whole suite in the test session and prints what it found. Exits non-zero when a
# test fails or any sanitizer report was written. Not part of CI's default run: the build alone takes a while.
# Usage: scripts/sanitize.sh [ctest arguments, e.g. -R tst_account]
# Environment: QUILLET_SANITIZE_DIR (build folder, default build-sanitize), QUILLET_SANITIZE_JOBS (build
# jobs, default 2), QUILLET_SANITIZE_TEST_JOBS (tests at once, default 3).
#
# clang rather than GCC 12, and whole allocation stacks: GCC 12's leak checker reports the memory that a
# suppressed leak holds (every image a suppressed Qt texture keeps, as indirect leaks whose stacks stop
# inside Qt), so that memory could only be silenced by hiding the same kind of memory in our own code too.
# clang-19's checker takes a second pass that counts what suppressed leaks hold as reachable; with the
# fast unwinder the stacks stop in Qt (built without frame pointers) and that pass still left those
# images reported, with whole stacks (fast_unwind_on_malloc=0) it leaves them out. The price is time:
# every allocation is unwound the slow way, so tests get ten times their usual limit.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

bash scripts/setup-deps.sh
# Debian 12 has clang-19 in bookworm-updates (older clangs cannot build libstdc++ 12's std::expected);
# llvm-19 brings the symbolizer that turns report addresses into function names and lines.
if ! command -v clang++-19 >/dev/null 2>&1 || ! command -v /usr/lib/llvm-19/bin/llvm-symbolizer >/dev/null 2>&1; then
    echo "sanitize: installing clang-19 and llvm-19"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y clang-19 libclang-rt-19-dev llvm-19
fi

build_dir="${QUILLET_SANITIZE_DIR:-build-sanitize}"
build_jobs="${QUILLET_SANITIZE_JOBS:-2}"
test_jobs="${QUILLET_SANITIZE_TEST_JOBS:-3}"

# A folder configured with another compiler cannot switch: start it afresh.
if [ -f "$build_dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-19$' "$build_dir/CMakeCache.txt"; then
    echo "sanitize: $build_dir was configured with another compiler; configuring it afresh for clang-19"
    rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
fi

# -O0 builds in half the time of -O1 under the sanitizers (the run is slower for it); -g1 gives reports their
# lines without full debug information.
CC=clang-19 CXX=clang++-19 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" -DQUILLET_SANITIZE=ON -DQUILLET_BUILD_TESTS=ON \
    -DQUILLET_BUILD_BENCHMARKS=OFF -DQUILLET_TEST_TIMEOUT_FACTOR=10
# The build runs one program of its own (the voice model's converter), whose runtime's leaks are ignored as
# in the tests.
export LSAN_OPTIONS="suppressions=$repo/scripts/lib/lsan.supp:print_suppressions=0"
cmake --build "$build_dir" -j "$build_jobs"

# Every report goes to its own file (one per process, child processes of the tests included), so none is
# lost in a test's captured output.
reports="$repo/$build_dir/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:suppressions=$repo/scripts/lib/asan.supp:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
# Whole stacks deadlock with Mesa's llvmpipe: its JIT registers unwind tables, after which the unwinder
# allocates under its own lock, and the allocation's stack is unwound under that same lock. softpipe
# rasterises the same OpenGL without a JIT (the ui tests and the app they start draw through it).
export GALLIUM_DRIVER=softpipe
# Every test's bounded real-time waits allow as much longer as ctest's limits (tests/common/TestWaits.h).
export QUILLET_TEST_WAIT_FACTOR=10
# Qt Test's own limit per test function (5 minutes by default) grows the same way.
export QTEST_FUNCTION_TIMEOUT=3000000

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
