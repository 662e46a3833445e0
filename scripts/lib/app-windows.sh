# Functions that find the app's windows on the X display and photograph them, for the scripts that
# start the app and look at it (scripts/run.sh, scripts/check-package.sh). Source this file.

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
largest_window() { # the app's largest viewable window at least $1 pixels wide, once there is one
    local id n best
    for n in $(seq 200); do
        best=$(for id in $(xdotool search --onlyvisible --classname '^quillet$' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            [ "$WIDTH" -ge "$1" ] && echo "$((WIDTH * HEIGHT)) $id"
        done | sort -rn | head -n1 | cut -d' ' -f2)
        [ -n "$best" ] && { echo "$best"; return 0; }
        sleep 0.1
    done
    return 1
}

shoot() { # window id, file: the screen's pixels where the window is (a composited window's own grab is blank)
    # xwininfo's absolute corner: xdotool's position of a window the window manager framed is off by its title bar.
    local info x y width height
    info=$(xwininfo -id "$1")
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    width=$(sed -n 's/^ *Width: *//p' <<<"$info")
    height=$(sed -n 's/^ *Height: *//p' <<<"$info")
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$2"
}
