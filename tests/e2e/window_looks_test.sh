#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on screens people have, under a window manager (openbox): on a small screen at
# twice the scale it fits the work area with its title bar on the screen; on a large one a
# person enlarges it and the list takes the room; in a dark theme the list is dark. Screenshots
# go to the artefact folder.
#
# Usage: window_looks_test.sh <program-folder> <artefact-folder>
set -euo pipefail
program=$(cd "$1" && pwd)
artefacts=$(mkdir -p "$2" && cd "$2" && pwd)
for tool in Xvfb xdotool xprop xwininfo import convert openbox; do
    command -v "$tool" >/dev/null || { echo "window_looks: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "window_looks: $*" >&2
    import -window root "$artefacts/window-looks-failure.png" 2>/dev/null || true
    exit 1
}

mkdir -p "$work/program" "$work/in"
cp "$program/rodivivaz" "$work/program/"
cp -r "$program/skins" "$work/program/"
for i in $(seq 10 33); do
    convert -size 300x200 "gradient:hsl($((i * 10)),60%,50%)-ivory" "$work/in/picture$i.png"
done
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# Starts an X server of the given size with openbox on it; DISPLAY names it.
start_screen() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        [[ -s "$work/display" ]] && break
        sleep 0.05
    done
    export DISPLAY=":$(head -1 "$work/display")"
    rm -f "$work/display"
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 400); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
    done
}
wait_for_window() {
    for _ in $(seq 400); do
        window=$(xdotool search --onlyvisible --name "Nadu Image Rodivivaz 2.1" 2>/dev/null | head -1 || true)
        [[ -n "$window" ]] && return 0
        sleep 0.05
    done
    fail "the window did not open"
}
# The frame's outer rectangle: the client's geometry (xwininfo: xdotool counts the title bar
# twice under a reparenting window manager) and the window manager's borders.
frame_of() {
    local info
    info=$(xwininfo -id "$window")
    X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
    local extents
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r left right top bottom <<<"${extents:-0 0 0 0}"
    frame_x=$((X - left)) frame_y=$((Y - top))
    frame_right=$((X + WIDTH + right)) frame_bottom=$((Y + HEIGHT + bottom))
}
# Waits until the frame has not moved for half a second (the window manager and the program
# place it in turns), ten seconds at most.
settle() {
    local last="" now="" still=0
    for _ in $(seq 100); do
        sleep 0.1
        frame_of
        now="$frame_x $frame_y $frame_right $frame_bottom"
        if [[ "$now" == "$last" ]]; then
            ((++still >= 5)) && return 0
        else
            still=0
        fi
        last=$now
    done
}

# --- A 1366 x 768 screen at twice the scale: 683 x 384 to the program, smaller than the window.
start_screen 1366x768
rm -f "$work/program/setting.ini"
(cd "$work/in" && GDK_SCALE=2 exec "$work/program/rodivivaz" "$work"/in/*.png) \
    2>"$artefacts/window-looks-scaled.log" &
app=$!
pids+=($app)
wait_for_window
settle
import -window root "$artefacts/window-scaled.png"
((frame_y >= 0 && frame_x >= 0)) || fail "scaled: the title bar is off the screen ($frame_x,$frame_y)"
# The program sees the borders in its own pixels, twice the screen's: one screen pixel of a
# border may round past the edge.
((frame_bottom <= 768 + 1 && frame_right <= 1366 + 1)) ||
    fail "scaled: the window reaches past the screen ($frame_right,$frame_bottom)"
kill "$app"
wait "$app" 2>/dev/null || true

# --- A 1920 x 1080 screen: a person enlarges the window; the list shows more columns.
start_screen 1920x1080
rm -f "$work/program/setting.ini"
(cd "$work/in" && exec "$work/program/rodivivaz" "$work"/in/*.png) \
    2>"$artefacts/window-looks-large.log" &
app=$!
pids+=($app)
wait_for_window
settle
before=$WIDTH
xdotool windowsize "$window" 1500 950
settle
((WIDTH >= 1400 && WIDTH > before)) || fail "the window could not be enlarged (${WIDTH}x$HEIGHT)"
sleep 1
import -window root "$artefacts/window-enlarged.png"
kill "$app"
wait "$app" 2>/dev/null || true

# --- A dark theme: the thumbnails' boxes, the list's border and the tool pictures follow it.
start_screen 1024x768
rm -f "$work/program/setting.ini"
(cd "$work/in" && GTK_THEME=Adwaita:dark exec "$work/program/rodivivaz" "$work"/in/*.png) \
    2>"$artefacts/window-looks-dark.log" &
app=$!
pids+=($app)
wait_for_window
settle
sleep 1
import -window root "$artefacts/window-dark.png"
# The list's inside, right of the thumbnails of its first row, is the theme's dark colour.
list_x=$((X + WIDTH - 30)) list_y=$((Y + 120))
shade=$(convert "$artefacts/window-dark.png" -crop "1x1+$list_x+$list_y" -format '%[fx:int(255*luminance)]' info:)
((shade < 100)) || fail "dark theme: the list is bright ($shade) at $list_x,$list_y"
echo "window_looks: scaled frame $frame_x,$frame_y; enlarged; dark list $shade: passed"
