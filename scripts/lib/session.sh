# Functions that start and stop what the app and its tests need, in private temporary folders:
# an X display with a window manager, a D-Bus session with an unlocked keyring, an audio server, and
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
    # Drawn in software with its screenshot interface open (--debug), so a test can see what is on top.
    env -u DISPLAY -u WAYLAND_DISPLAY weston --backend=headless-backend.so --use-pixman --debug --xwayland \
        --socket="$socket" --width=1920 --height=1080 --idle-time=0 --log="$log" >/dev/null 2>&1 &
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
        # A daemon of another session may end meanwhile: its environ is gone before the redirect is made.
        if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "QUILLET_SESSION_INNER=$dir"; then stop_pid "$pid"; fi
    done
}

# The audio server: PulseAudio, or PipeWire with WirePlumber and its pulse server when
# QUILLET_AUDIO_SERVER=pipewire. Either way clients reach a pulse server at PULSE_SERVER, whose pid is in
# $PULSE_RUNTIME_PATH/pid, and a null sink "ci_sink" (48 kHz stereo) is the default output.
# QUILLET_AUDIO_CONTROL names a script whose `stop` and `start` take the pulse server down and bring it
# back as it was (same socket, same null sink), for the tests of a restarted server.
start_audio() {
    local dir="$1/audio"
    mkdir -p "$dir/run" "$dir/state"
    chmod 700 "$dir/run"
    export QUILLET_AUDIO_SERVER="${QUILLET_AUDIO_SERVER:-pulseaudio}" QUILLET_AUDIO_DIR="$dir"
    export QUILLET_AUDIO_CONTROL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/audio-server.sh"
    export PULSE_RUNTIME_PATH="$dir/run" PULSE_STATE_PATH="$dir/state" PULSE_SERVER="unix:$dir/run/native"
    case "$QUILLET_AUDIO_SERVER" in
    pulseaudio) ;;
    pipewire) start_pipewire_graph "$dir" || return 1 ;;
    *) echo "session: QUILLET_AUDIO_SERVER is pulseaudio or pipewire, not '$QUILLET_AUDIO_SERVER'" >&2; return 1 ;;
    esac
    SESSION_CLEANUP+=("stop_pulse_server")
    start_pulse_server
}

# PipeWire and WirePlumber, which stay up while the pulse server above them is restarted. PipeWire needs a
# D-Bus session and a private XDG_RUNTIME_DIR, where its socket goes.
start_pipewire_graph() {
    local dir="$1" n
    pipewire >"$dir/pipewire.log" 2>&1 &
    SESSION_CLEANUP+=("stop_pid $!")
    for n in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || { echo "session: pipewire did not start" >&2; return 1; }
    wireplumber >"$dir/wireplumber.log" 2>&1 &
    SESSION_CLEANUP+=("stop_pid $!")
    # The session manager keeps the "default" metadata, without which the pulse server cannot set a default
    # output ("Failure: Not supported"): a loaded machine can start it after the pulse server is up.
    for n in $(seq 300); do pw-metadata -n default 2>/dev/null | grep -q '^Found "default"' && break; sleep 0.1; done
    pw-metadata -n default 2>/dev/null | grep -q '^Found "default"' ||
        { echo "session: wireplumber made no default metadata" >&2; return 1; }
}

start_pulse_server() {
    local dir="$QUILLET_AUDIO_DIR" n
    case "$QUILLET_AUDIO_SERVER" in
    pulseaudio)
        pulseaudio -D -n --exit-idle-time=-1 --system=false --realtime=no --high-priority=no \
            --log-target="file:$dir/pa.log" \
            -L "module-native-protocol-unix socket=$dir/run/native auth-anonymous=1" \
            -L "module-null-sink sink_name=ci_sink rate=48000 channels=2" ||
            { echo "session: pulseaudio did not start" >&2; return 1; }
        ;;
    pipewire)
        # Nothing of it stays on the caller's output: a test that starts it again waits for the script only.
        pipewire-pulse >>"$dir/pipewire-pulse.log" 2>&1 </dev/null &
        ;;
    esac
    for n in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || { echo "session: the pulse server did not answer" >&2; return 1; }
    if [ "$QUILLET_AUDIO_SERVER" = pipewire ]; then
        # A sink of the pulse server, like PulseAudio's: it goes and comes back with the server.
        pactl load-module module-null-sink sink_name=ci_sink rate=48000 channels=2 >/dev/null
        for n in $(seq 100); do pactl list short sinks | grep -q ci_sink && break; sleep 0.1; done
    fi
    pactl set-default-sink ci_sink
}

stop_pulse_server() {
    local pid
    pid=$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)
    # `pulseaudio --check` says "not running" too early: wait for the process itself.
    if [ "$QUILLET_AUDIO_SERVER" = pulseaudio ]; then pulseaudio --kill 2>/dev/null || true; fi
    if [ -n "$pid" ]; then stop_pid "$pid"; fi
}
