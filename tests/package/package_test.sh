#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as Debian installs it: the install tree of `cmake --install` (into a DESTDIR) holds
# exactly the expected files, its desktop entry and software-centre description pass their
# validators, the installed program starts from that tree, finds its pictures and keeps its
# settings in the user's configuration folder; and the Debian package made by cpack holds the
# same files, depends on the libraries the programs link, and its rodivivaz-cli runs.
#
# Usage: package_test.sh <build-folder> (DISPLAY must name an X server)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
app_pid=""
cleanup() {
    if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "package: $*"; failed=1; }

# The install tree.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed.txt"
if ! diff -u "$here/expected-files.txt" "$work/installed.txt"; then
    fail "the install tree differs from expected-files.txt"
fi
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop entry refused"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml ||
    fail "metainfo refused"
zcat "$work/root/usr/share/man/man1/rodivivaz-cli.1.gz" | grep -q "output format" ||
    fail "the manual page does not describe the options"

# The installed program, started from its tree by a user with a home of their own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$HOME/Documents"
"$work/root/usr/bin/rodivivaz" 2>"$work/program.log" &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Nadu Image Rodivivaz 2.1$" | head -1)
if [[ -z "$window" ]]; then
    fail "the installed program showed no window"
else
    /usr/bin/python3 "$here/../e2e/close_window.py" "$window"
fi
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "the installed program did not end after its window was closed"
else
    status=0
    wait "$app_pid" || status=$?
    [[ $status -eq 0 ]] || fail "the installed program ended with status $status"
fi
app_pid=""
if grep -q "Failed to load image" "$work/program.log"; then
    cat "$work/program.log"
    fail "the installed program did not find its pictures"
fi
[[ -f "$XDG_CONFIG_HOME/rodivivaz/setting.ini" ]] ||
    fail "the settings were not saved in the user's configuration folder"
[[ ! -e "$work/root/usr/bin/setting.ini" ]] || fail "the settings were written beside /usr/bin"

# The Debian packages: the window's and the command line's, which needs no window toolkit.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/rodivivaz_*.deb)
cli_deb=$(ls "$work"/deb/rodivivaz-cli_*.deb)
for package in "$deb" "$cli_deb"; do
    dpkg-deb -c "$package" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||'
done | sort >"$work/packaged.txt"
diff -u "$here/expected-files.txt" "$work/packaged.txt" || fail "the packages' files differ"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package depends: $depends"
[[ "$depends" == *libwxgtk3.2* && "$depends" == *libjpeg62-turbo* && "$depends" == *rodivivaz-cli* ]] ||
    fail "the package's dependencies were not computed from its libraries"
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
echo "command line package depends: $cli_depends"
[[ "$cli_depends" == *libjpeg62-turbo* && "$cli_depends" != *libwx* && "$cli_depends" != *libgtk* ]] ||
    fail "the command line's package depends on the window toolkit, or not on its libraries"
# The command line's package alone: it runs and opens its modules.
dpkg-deb -x "$cli_deb" "$work/unpacked"
version=$("$work/unpacked/usr/bin/rodivivaz-cli" --version) || fail "the packaged rodivivaz-cli does not run"
echo "packaged: $version"
# The modules opened on first use are found from where the package puts them.
mkdir -p "$work/converted"
"$work/unpacked/usr/bin/rodivivaz-cli" --quiet --format jxl --text "Nadu" --output "$work/converted" \
    "$here/../data/modern/avif-rgb.avif" || fail "the packaged rodivivaz-cli cannot use its modules"
[[ -s "$work/converted/avif-rgb.jxl" ]] || fail "the packaged rodivivaz-cli wrote no JPEG XL file"
# Camera raw files are developed by the decoder program from where the package puts it.
"$work/unpacked/usr/bin/rodivivaz-cli" --quiet --format png --factor 0.5 --output "$work/converted" \
    "$here/../data/raw/IMG_5952.CR2" || fail "the packaged rodivivaz-cli cannot develop raw files"
[[ -s "$work/converted/IMG_5952.png" ]] || fail "the packaged rodivivaz-cli wrote no picture of a raw file"
# Its shipped presets are found from where the package puts them.
XDG_CONFIG_HOME="$work/config" "$work/unpacked/usr/bin/rodivivaz-cli" --list-presets | grep -qx "thumbnail" ||
    fail "the packaged rodivivaz-cli does not list its shipped presets"
XDG_CONFIG_HOME="$work/config" "$work/unpacked/usr/bin/rodivivaz-cli" --quiet --preset thumbnail \
    --output "$work/converted" "$here/../data/modern/avif-rgb.avif" &&
    [[ -s "$work/converted/avif-rgb_thumb.webp" ]] || fail "the packaged thumbnail preset wrote no file"
dpkg-deb -x "$deb" "$work/unpacked"
[[ -x "$work/unpacked/usr/bin/rodivivaz" ]] || fail "the window's package holds no program"

if [[ $failed -eq 0 ]]; then echo "package: 1 passed, 0 failed"; else echo "package: 0 passed, 1 failed"; fi
exit $failed
