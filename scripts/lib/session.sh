# Functions that start and stop what the app and its tests need, in private temporary folders:
# an X display with a window manager, a D-Bus session with an unlocked keyring, a PulseAudio daemon, and
# a headless Wayland compositor with XWayland.
# Source this file; each start_* function registers its own stop in the cleanup list.

SESSION_CLEANUP=()
session_cleanup() {
    local i
    for ((i = ${#SESSION_CLEANUP[@]} - 1; i >= 0; i--)); do eval "${SESSION_CLEANUP[$i]}" || true; done
    SESSION_CLEANUP=()
}

stop_pid() { # pid: TERM, wait up to 5 s, then KILL
    local pid="$1" n
    kill "$pid" 2>/dev/null || return 0
    for n in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
}

# Xvfb on a free display, openbox for always-on-top, xcompmgr for translucency.
start_x11() {
    local dir="$1" fdfile="$1/display"
    Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp -auth /dev/null 7>"$fdfile" 2>"$dir/xvfb.log" &
    local xvfb=$!
    SESSION_CLEANUP+=("stop_pid $xvfb")
    local n
    for n in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    [ -s "$fdfile" ] || { echo "session: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$fdfile")"
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    SESSION_CLEANUP+=("stop_pid $!")
    xcompmgr >"$dir/xcompmgr.log" 2>&1 &
    SESSION_CLEANUP+=("stop_pid $!")
    for n in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
}

# A headless Wayland compositor (weston) with XWayland, beside the X display, for the Wayland session
# check: exports QUILLET_WAYLAND_DISPLAY (its socket path) and QUILLET_XWAYLAND_DISPLAY (its X display). Leaves
# DISPLAY and WAYLAND_DISPLAY alone, so that every other test stays on Xvfb. Skipped when weston or XWayland
# is not installed.
start_weston() {
    local dir="$1" socket="quillet-wayland-$$" log="$1/weston.log" n
    command -v weston >/dev/null && command -v Xwayland >/dev/null || return 0
    env -u DISPLAY -u WAYLAND_DISPLAY weston --backend=headless-backend.so --xwayland --socket="$socket" \
        --width=1920 --height=1080 --idle-time=0 --log="$log" >/dev/null 2>&1 &
    SESSION_CLEANUP+=("stop_pid $!")
    for n in $(seq 100); do grep -q 'xserver listening on display' "$log" 2>/dev/null && break; sleep 0.1; done
    local display
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null | head -n1)
    [ -n "$display" ] || { echo "session: weston did not start (see $log)" >&2; return 0; }
    # An absolute socket path: clients with a runtime folder of their own (the tests' apps) still find it.
    export QUILLET_WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$socket" QUILLET_XWAYLAND_DISPLAY="$display"
}

# gnome-keyring's secret service, unlocked with a throw-away password. Needs a D-Bus session bus.
start_keyring() {
    local dir="$1"
    echo -n "quillet-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >"$dir/keyring.env" 2>"$dir/keyring.log"
    SESSION_CLEANUP+=("stop_keyring '$dir'")
}

# The daemon forks away; find it by the session folder in its environment.
stop_keyring() {
    local dir="$1" pid
    for pid in $(pgrep -f gnome-keyring-daemon || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "QUILLET_SESSION_INNER=$dir"; then stop_pid "$pid"; fi
    done
}

# PulseAudio with a null sink "ci_sink" as the default output.
start_pulse() {
    local dir="$1/pulse"
    mkdir -p "$dir/run" "$dir/state"
    chmod 700 "$dir/run"
    export PULSE_RUNTIME_PATH="$dir/run" PULSE_STATE_PATH="$dir/state" PULSE_SERVER="unix:$dir/run/native"
    pulseaudio -D -n --exit-idle-time=-1 --system=false --realtime=no --high-priority=no \
        --log-target="file:$dir/pa.log" \
        -L "module-native-protocol-unix socket=$dir/run/native auth-anonymous=1" \
        -L "module-null-sink sink_name=ci_sink rate=48000 channels=2" || { echo "session: pulseaudio did not start" >&2; return 1; }
    SESSION_CLEANUP+=("stop_pulse '$dir'")
    local n
    for n in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink ci_sink
}

stop_pulse() {
    local dir="$1" pid
    pid=$(cat "$dir/run/pid" 2>/dev/null || true)
    pulseaudio --kill 2>/dev/null || true
    if [ -n "$pid" ]; then stop_pid "$pid"; fi
}
