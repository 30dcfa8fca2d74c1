#!/usr/bin/env bash
# The whole program as a user meets it: starts the real rodivivaz on a private X server, adds
# pictures with the Add tool's file chooser, types a watermark, previews one picture, converts
# the list through the confirmation and the progress dialog, all with real X input (xdotool),
# and checks the files written. Screenshots of the main window, the preview and the progress
# dialog are left in the artefact folder.
#
# Usage: e2e_test.sh <program-folder> <artefact-folder>
set -euo pipefail
program=$(cd "$1" && pwd)
artefacts=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import convert file; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; fi
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A private display, so that no other test's window takes the pointer or the focus.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
    [[ -s "$work/display" ]] && break
    sleep 0.05
done
export DISPLAY=":$(head -1 "$work/display")"

# The program folder: the executable, its pictures, and settings naming our output folder.
mkdir -p "$work/program" "$work/in" "$work/out"
cp "$program/rodivivaz" "$work/program/"
cp -r "$program/skins" "$work/program/"
printf 'OUTPUT=%s\nFORMAT=png\n' "$work/out" > "$work/program/setting.ini"

# Pictures of several formats, enough for the progress dialog to be seen.
convert -size 2400x1600 gradient:navy-gold -swirl 90 "$work/in/swirl.jpg"
convert -size 1600x1600 radial-gradient:white-firebrick "$work/in/radial.png"
convert -size 1800x1200 pattern:checkerboard -scale 400% -compress none "$work/in/checks.tif"
convert -size 2000x1500 gradient:green-white -rotate 90 "$work/in/meadow.bmp"
colours=(slateblue tomato seagreen orchid steelblue goldenrod)
for i in 1 2 3 4 5 6; do
    convert -size 2400x1800 "gradient:${colours[i - 1]}-ivory" -swirl $((i * 40)) "$work/in/photo$i.jpg"
done
expected=(swirl radial checks meadow photo1 photo2 photo3 photo4 photo5 photo6)

# The file chooser opens in the working folder: start there, so that choosing is select-all.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
(cd "$work/in" && exec "$work/program/rodivivaz") 2>"$artefacts/program.log" &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name "Nadu Image Rodivivaz 2.1" | head -1)
sleep 1

# Window-relative positions of the controls (the window is 620 x 590 and has no frame here).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
wait_for() { xdotool search --sync --onlyvisible --name "$1" | head -1; }
# Without a window manager the keyboard follows the pointer.
press() { xdotool mousemove --window "$1" 20 20; sleep 0.2; xdotool key "$2"; }

click 61 36                                   # Add
chooser=$(wait_for "choose image files")
sleep 1
xdotool mousemove --window "$chooser" 400 60 click 1
sleep 0.3
xdotool key ctrl+a
sleep 0.3
xdotool key Return
for _ in $(seq 100); do
    [[ -z "$(xdotool search --onlyvisible --name "choose image files" 2>/dev/null)" ]] && break
    sleep 0.1
done
sleep 8                                       # the thumbnails load
import -window "$window" "$artefacts/main-window.png"

click 62 140                                  # the first thumbnail
click 207 431                                 # the Watermark page
click 186 472                                 # the watermark text
xdotool type --delay 30 "Nadu Image Rodivivaz"
click 412 561                                 # Preview
preview=$(wait_for "^Preview$")
sleep 1
import -window "$preview" "$artefacts/preview.png"
/usr/bin/python3 "$here/close_window.py" "$preview"
sleep 0.5

click 581 489                                 # Start Converting
confirm=$(wait_for "^Confirm$")
press "$confirm" Return
wait_for "Converting images" >/dev/null
sleep 0.7
import -window root "$artefacts/progress.png" || true
done_box=$(wait_for "^Complete$")
press "$done_box" Return
sleep 0.5

# Closing the window is the only way out: the program must end by itself, and cleanly (a
# sanitizer build fails the exit status on any error or leak at exit).
failed=0
/usr/bin/python3 "$here/close_window.py" "$window"
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "e2e: the program did not end after its window was closed"
    failed=1
else
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    if [[ $status -ne 0 ]]; then
        echo "e2e: the program ended with status $status (see program.log)"
        failed=1
    fi
fi
if ! grep -q "^FORMAT=png" "$work/program/setting.ini"; then
    echo "e2e: the settings were not saved at exit"
    failed=1
fi

for name in "${expected[@]}"; do
    if ! file "$work/out/$name.png" | grep -q "PNG image data"; then
        echo "e2e: $name.png was not written"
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
