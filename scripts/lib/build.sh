# Sourced by the reliability scripts: configures the test build in the given folder when it has none,
# then builds the one target the script runs.
build_target() {
    local build_dir="$1" target="$2"
    if [ ! -f "$build_dir/build.ninja" ]; then
        cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=ON
    fi
    cmake --build "$build_dir" --target "$target" >/dev/null
}
