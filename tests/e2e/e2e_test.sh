#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole program as a user meets it, on a private X server with real X input (xdotool).
# First under a window manager (openbox): the window must open centred and close cleanly.
# Then without one: add pictures with the Add tool's file chooser, answer the duplicate-file
# question, open the font and colour choice, type a watermark, preview one picture and close the
# preview with Escape, convert the list through the confirmation and the progress dialog (two
# entries spoilt after they were added, so that they fail), and check the files written.
# Last, start the program with files and then again with others: one window converts both sets.
# Screenshots of every step are left in the artefact folder.
#
# Usage: e2e_test.sh <program-folder> <artefact-folder>
set -euo pipefail
program=$(cd "$1" && pwd)
artefacts=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool xprop import convert file openbox; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
# Says what went wrong, keeps the screen as it was then, and ends the test.
fail() {
    echo "e2e: $*" >&2
    import -window root "$artefacts/failure.png" 2>/dev/null || true
    echo "e2e: 0 passed, 1 failed" >&2
    exit 1
}

# A private display, so that no other test's window takes the pointer or the focus.
screen_width=1024
screen_height=768
# -noreset: the server must not reset when its last client leaves (between the two runs), or a
# program starting at that moment cannot open the display.
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
    3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
    [[ -s "$work/display" ]] && break
    sleep 0.05
done
export DISPLAY=":$(head -1 "$work/display")"

# Waits, polling every 50 ms for at most 20 s.
# The id of the first visible window whose title matches; empty when there is none.
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true; }
wait_for() {
    local id=""
    for _ in $(seq 400); do
        id=$(find_window "$1")
        if [[ -n "$id" ]]; then echo "$id"; return 0; fi
        sleep 0.05
    done
    fail "no window \"$1\" appeared"
}
wait_gone() {
    for _ in $(seq 400); do
        [[ -z "$(find_window "$1")" ]] && return 0
        sleep 0.05
    done
    fail "the window \"$1\" did not close"
}
# What the window shows, as a checksum of its pixels; "blank" while it is one colour (not drawn
# yet, which a slow build such as the sanitizers' can take seconds for).
capture() {
    import -window "$1" "$work/capture.png" 2>/dev/null || { echo blank; return; }
    if [[ $(identify -format %k "$work/capture.png") -le 1 ]]; then
        echo blank
    else
        convert "$work/capture.png" rgb:- | md5sum
    fi
}
# Until the window is drawn and looks the same for half a second: whatever it was drawing is
# drawn.
wait_still() {
    local before after
    before=$(capture "$1")
    for _ in $(seq 60); do
        sleep 0.5
        after=$(capture "$1")
        [[ "$after" == "$before" && "$after" != blank ]] && return 0
        before=$after
    done
    fail "the window $1 kept changing"
}
# Asks a window to close as a close box does, and waits until it has gone.
close_window() { /usr/bin/python3 "$here/close_window.py" "$1"; }
# Closing the main window is the only way out: the program must end by itself, and cleanly
# (a sanitizer build fails the exit status on any error or leak at exit).
close_program() {
    close_window "$1"
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its window was closed"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [[ $status -eq 0 ]] || fail "the program ended with status $status (see program.log)"
    grep -q "^FORMAT=png" "$work/program/setting.ini" || fail "the settings were not saved at exit"
}

# The program folder: the executable, its pictures, and settings naming our output folder.
mkdir -p "$work/program" "$work/in" "$work/out"
cp "$program/rodivivaz" "$work/program/"
cp -r "$program/skins" "$work/program/"
printf 'OUTPUT=%s\nFORMAT=png\n' "$work/out" > "$work/program/setting.ini"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# --- Under a window manager: it places the window by its own rules first.
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 400); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
(cd "$work/in" && exec "$work/program/rodivivaz") 2>"$artefacts/program-wm.log" &
app_pid=$!
window=$(wait_for "Nadu Image Rodivivaz 2.1")
centred=0
for _ in $(seq 100); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    dx=$((X + WIDTH / 2 - screen_width / 2))
    dy=$((Y + HEIGHT / 2 - screen_height / 2))
    # The frame's title bar and borders move the client area down and sideways a little; a
    # window left where the window manager put it is hundreds of pixels off.
    if ((dx >= -30 && dx <= 30 && dy >= -30 && dy <= 60)); then
        centred=1
        break
    fi
    sleep 0.05
done
import -window root "$artefacts/main-window-wm.png"
((centred)) || fail "under a window manager the window is at $X,$Y (${WIDTH}x$HEIGHT), not centred"
close_program "$window"
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null || true
wm_pid=""

# --- Without a window manager, through the whole work.
# Pictures of several formats, enough for the progress dialog to be seen. The picture with the
# long name without blanks is asked about again, and it fails, as does checks.tif: the chooser
# lists names backwards, so these two are converted last.
long=a-summer-holiday-picture-taken-at-the-seaside-near-the-old-lighthouse-big10.jpg
convert -size 1200x900 gradient:skyblue-khaki "$work/in/$long"
convert -size 2400x1600 gradient:navy-gold -swirl 90 "$work/in/swirl.jpg"
convert -size 1600x1600 radial-gradient:white-firebrick "$work/in/radial.png"
convert -size 1800x1200 pattern:checkerboard -scale 400% -compress none "$work/in/checks.tif"
convert -size 2000x1500 gradient:green-white -rotate 90 "$work/in/meadow.bmp"
colours=(slateblue tomato seagreen orchid steelblue goldenrod)
for i in 1 2 3 4 5 6; do
    convert -size 2400x1800 "gradient:${colours[i - 1]}-ivory" -swirl $((i * 40)) "$work/in/photo$i.jpg"
done
expected=(swirl radial meadow photo1 photo2 photo3 photo4 photo5 photo6)

# The file chooser opens in the working folder: start there, so that choosing is select-all.
(cd "$work/in" && exec "$work/program/rodivivaz") 2>"$artefacts/program.log" &
app_pid=$!
window=$(wait_for "Nadu Image Rodivivaz 2.1")
wait_still "$window"

# Window-relative positions of the controls (the window is 620 x 590 and has no frame here).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# Without a window manager the keyboard follows the pointer.
press() { xdotool mousemove --window "$1" 20 20; sleep 0.2; xdotool key "$2"; }

click 61 36                                   # Add
chooser=$(wait_for "choose image files")
wait_still "$chooser"
xdotool mousemove --window "$chooser" 400 60 click 1
sleep 0.3
xdotool key ctrl+a
sleep 0.3
xdotool key Return
wait_gone "choose image files"
wait_still "$window"                          # the thumbnails have loaded
import -window "$window" "$artefacts/main-window.png"

# Add the long-named picture again. The Add tool comes back only when every thumbnail is in,
# which a slow build may not have reached even though the window looked still: click until the
# chooser opens (a minute at most).
for _ in $(seq 60); do
    click 61 36
    chooser=$(find_window "choose image files")
    for _ in $(seq 20); do
        [[ -n "$chooser" ]] && break
        sleep 0.05
        chooser=$(find_window "choose image files")
    done
    [[ -n "$chooser" ]] && break
done
[[ -n "$chooser" ]] || fail "no window \"choose image files\" appeared"
wait_still "$chooser"
xdotool mousemove --window "$chooser" 400 60
sleep 0.2
xdotool type --delay 10 "$long"               # typing a name opens the chooser's location line
sleep 0.5
xdotool key Return
question=$(wait_for "^Warning$")
sleep 0.3
import -window root "$artefacts/duplicate-question.png"
close_window "$question"                      # leaves the file out
wait_gone "^Warning$"
# Spoilt after they were added: these two fail when converted.
printf 'not a picture any more' > "$work/in/$long"
printf 'not a picture any more' > "$work/in/checks.tif"

click 62 140                                  # the first thumbnail
click 207 431                                 # the Watermark page
click 186 472                                 # the watermark text
xdotool type --delay 30 "Nadu Image Rodivivaz"
click 355 472                                 # Font
font=$(wait_for "^Font$")
wait_still "$font"
import -window root "$artefacts/font-choice.png"
press "$font" Escape
wait_gone "^Font$"

click 62 140                                  # the first that will still convert
click 447 561                                 # Preview
preview=$(wait_for "^Preview$")
wait_still "$preview"
import -window "$preview" "$artefacts/preview.png"
press "$preview" Escape
wait_gone "^Preview$"

click 581 489                                 # Start Converting
confirm=$(wait_for "^Confirm$")
press "$confirm" Return
wait_for "Converting images" >/dev/null
# The two failures are shown for half a second each just before the end: keep the screen as it
# was a moment before the closing box came.
shots=0
while [[ -z "$(find_window "^Complete$")" ]]; do
    import -window root "$work/progress-$((shots % 4)).png"
    shots=$((shots + 1))
    ((shots < 500)) || fail "the conversion did not end"
done
((shots >= 2)) && cp "$work/progress-$(((shots - 2) % 4)).png" "$artefacts/progress-failure.png"
done_box=$(wait_for "^Complete$")
sleep 0.3
import -window root "$artefacts/complete-after-failure.png"
press "$done_box" Return
wait_gone "^Complete$"
# The failed entries keep their sign; the pointer on one shows why it failed.
click 400 330                                 # the grid, below its last entry
xdotool key End
sleep 0.5
xdotool mousemove --window "$window" 527 190  # checks.tif
sleep 1.5
import -window root "$artefacts/failure-marks.png"

close_program "$window"

# --- A second start with files: they join the open window's list, and no window of its own
# opens (the desktop's "Open with" starts the program once for each file).
mkdir -p "$work/first" "$work/second/sub"
convert -size 640x480 gradient:crimson-white "$work/first/first-a.jpg"
convert -size 480x640 gradient:teal-white "$work/first/first-b.png"
convert -size 800x600 gradient:purple-white "$work/second/sub/second-c.jpg"
convert -size 600x600 gradient:orange-white "$work/second/second-d.bmp"
(cd "$work/first" && exec "$work/program/rodivivaz" first-a.jpg first-b.png) \
    2>"$artefacts/program-first-start.log" &
app_pid=$!
window=$(wait_for "Nadu Image Rodivivaz 2.1")
wait_still "$window"
# Relative paths, from another working folder than the first start's.
(cd "$work/second" && exec "$work/program/rodivivaz" sub/second-c.jpg second-d.bmp) \
    2>"$artefacts/program-second-start.log" &
second_pid=$!
for _ in $(seq 200); do
    kill -0 "$second_pid" 2>/dev/null || break
    sleep 0.05
done
if kill -0 "$second_pid" 2>/dev/null; then
    kill "$second_pid"
    fail "the second start did not end: it opened a window of its own"
fi
second_status=0
wait "$second_pid" || second_status=$?
((second_status == 0)) || fail "the second start ended with status $second_status"
windows=$(xdotool search --onlyvisible --name "Nadu Image Rodivivaz 2.1" | wc -l)
((windows == 1)) || fail "$windows main windows after a second start"
wait_still "$window"
import -window "$window" "$artefacts/second-start.png"
# The list holds both starts' files: converting it writes all four.
click 581 489                                 # Start Converting
confirm=$(wait_for "^Confirm$")
press "$confirm" Return
done_box=$(wait_for "^Complete$")
sleep 0.3
press "$done_box" Return
wait_gone "^Complete$"
close_program "$window"
for name in first-a first-b second-c second-d; do
    file "$work/out/$name.png" | grep -q "PNG image data" ||
        fail "$name.png was not written: the second start's files did not reach the window"
done

failed=0
for name in "${expected[@]}"; do
    if ! file "$work/out/$name.png" | grep -q "PNG image data"; then
        echo "e2e: $name.png was not written"
        failed=1
    fi
done
for name in "${long%.jpg}" checks; do
    if [[ -e "$work/out/$name.png" ]]; then
        echo "e2e: $name.png was written from a spoilt file"
        failed=1
    fi
done
ls -l "$work/out"
if [[ $failed -eq 0 ]]; then
    echo "e2e: 1 passed, 0 failed"
else
    echo "e2e: 0 passed, 1 failed"
fi
exit $failed
