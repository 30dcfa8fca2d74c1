#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the tool pictures and window icons of skins/ from their SVG sources (needs rsvg-convert
# from librsvg2-bin). The PNGs are committed, so a build does not need this.
set -euo pipefail
cd "$(dirname "$0")/../skins"
for name in add remove clear help about; do
    rsvg-convert -w 32 -h 32 "src/$name.svg" -o "$name.png"
done
rsvg-convert -w 48 -h 48 src/convert.svg -o convert.png
for size in 16 24 32 48 64; do
    rsvg-convert -w "$size" -h "$size" src/logo.svg -o "logo-$size.png"
done
