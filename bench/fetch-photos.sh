#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fetches the benchmark's photographs into a cache folder: Debian's wallpaper packages,
# downloaded (not installed) and unpacked there. Nothing of it belongs in the repository.
# Usage: fetch-photos.sh <cache-folder>
set -eu
cache=${1:?usage: fetch-photos.sh <cache-folder>}
mkdir -p "$cache/debs" "$cache/photos"
cd "$cache/debs"
for package in mate-backgrounds lomiri-wallpapers-16.04; do
    if ! ls "$package"_*.deb >/dev/null 2>&1; then
        apt-get download "$package"
    fi
done
for deb in *.deb; do
    dpkg-deb -x "$deb" "$cache/photos"
done
find "$cache/photos" -iname '*.jpg' | wc -l | sed 's/$/ photographs unpacked/'
