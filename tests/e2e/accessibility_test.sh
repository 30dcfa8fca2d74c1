#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window as a screen reader meets it: the real program on a private X server and a
# private session bus with the accessibility bus, read by read_accessible.py through AT-SPI
# (the list, its entries' names, selected and focused states, what it reports, the fields'
# names, the links, the order of Tab) and driven with real X input (xdotool). A link opened
# by the keyboard reaches the desktop's opener, a stand-in here that writes down the address.
#
# Usage: accessibility_test.sh <program-folder> <artefact-folder>
set -euo pipefail
program=$(cd "$1" && pwd)
artefacts=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool convert dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "accessibility: $tool is missing"; exit 1; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' ||
    { echo "accessibility: the Atspi introspection data (gir1.2-atspi-2.0) is missing"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
    [[ -s "$work/display" ]] && break
    sleep 0.05
done
export DISPLAY=":$(head -1 "$work/display")"

mkdir -p "$work/program" "$work/in" "$work/out" "$work/bin"
cp "$program/rodivivaz" "$work/program/"
cp -r "$program/skins" "$work/program/"
printf 'OUTPUT=%s\nFORMAT=png\n' "$work/out" > "$work/program/setting.ini"
names=()
colours=(slateblue tomato seagreen orchid steelblue goldenrod)
for i in 1 2 3 4 5 6; do
    convert -size 400x300 "gradient:${colours[i - 1]}-ivory" "$work/in/picture$i.jpg"
    names+=("picture$i.jpg")
done
# The desktop's opener, as the program calls it for a link.
printf '#!/bin/sh\necho "$@" >> "%s"\n' "$work/opened" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" GSETTINGS_BACKEND=memory
unset NO_AT_BRIDGE

# The program and the reader on one private session bus; the program finds the accessibility
# bus through it. The program opens with the pictures, as the desktop's "Open with" does.
status=0
dbus-run-session -- bash -c '
    work=$1 artefacts=$2 reader=$3
    shift 3
    paths=()
    for name in "$@"; do paths+=("$work/in/$name"); done
    (cd "$work/in" && exec "$work/program/rodivivaz" "${paths[@]}") \
        2>"$artefacts/program-accessibility.log" &
    app=$!
    result=0
    /usr/bin/python3 "$reader" "$@" || result=$?
    import -window root "$artefacts/accessibility.png" 2>/dev/null || true
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true
    exit $result
' _ "$work" "$artefacts" "$here/read_accessible.py" "${names[@]}" 2>"$work/bus.log" || status=$?

if grep -q "https://nadu-rodivivaz.example/frames" "$work/opened" 2>/dev/null; then
    echo "ok      Enter on the link opened https://nadu-rodivivaz.example/frames"
else
    echo "FAILED  Enter on the link opened nothing ($(cat "$work/opened" 2>/dev/null))"
    status=1
fi
if [[ $status -eq 0 ]]; then
    echo "accessibility: 1 passed, 0 failed"
else
    echo "accessibility: 0 passed, 1 failed"
    tail -20 "$work/bus.log" >&2 || true
fi
exit $status
