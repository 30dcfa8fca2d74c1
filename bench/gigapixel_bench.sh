#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 1-gigapixel picture (40000 x 25000 by default) as a PNG and as a tiled TIFF, each converted to
# a JPEG at 25 % and to an uncompressed TIFF at 50 % (a file of 750 MB): peak resident memory and
# time, ours against `vips resize` on the same file. The pictures are written to /tmp (about
# 1.1 GB each, and the TIFF outputs) and removed at the end unless KEEP=1.
#
#   bench/gigapixel_bench.sh [path/to/rodivivaz-cli] [WIDTH HEIGHT]
#
# Needs python3 and /usr/bin/time; vips (libvips-tools) writes the tiled TIFF (256 x 256 tiles,
# LZW) and is the peer; without it only the PNG is measured, and only ours.
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
width=${2:-40000}
height=${3:-25000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/rodivivaz-gigapixel.XXXXXX)
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT

echo "making a $width x $height PNG in $work ..."
python3 "$here/make_gigapixel.py" "$work/big.png" "$width" "$height"
sources=("$work/big.png")
if command -v vips >/dev/null; then
    echo "making its tiled TIFF ..."
    vips tiffsave "$work/big.png" "$work/big.tif" --tile --tile-width 256 --tile-height 256 \
        --compression lzw
    sources+=("$work/big.tif")
fi

measure() { # label, command...: peak MB, wall seconds and CPU seconds
    local label=$1
    shift
    /usr/bin/time -f "%M %e %U %S" "$@" >/dev/null 2>"$work/time" || { echo "$label: failed"; cat "$work/time"; return; }
    tail -1 "$work/time" | awk -v l="$label" '{ printf "%-28s %8.1f MB %7.1f s wall %7.1f s CPU\n", l, $1 / 1024, $2, $3 + $4 }'
}

for source in "${sources[@]}"; do
    echo "== $(basename "$source") ($(du -h "$source" | cut -f1)) -> JPEG at 25 %"
    mkdir -p "$work/out"
    measure "rodivivaz-cli" "$cli" --factor 0.25 --output "$work/out" "$source"
    command -v vips >/dev/null &&
        measure "vips resize" vips resize "$source" "$work/out/vips.jpg[Q=90]" 0.25 --kernel cubic
    rm -rf "$work/out"
    echo "== $(basename "$source") -> uncompressed TIFF at 50 %"
    mkdir -p "$work/out"
    measure "rodivivaz-cli" "$cli" --factor 0.5 --format tif --output "$work/out" "$source"
    rm -rf "$work/out"
    mkdir -p "$work/out"
    command -v vips >/dev/null &&
        measure "vips resize" vips resize "$source" "$work/out/vips.tif" 0.5 --kernel cubic
    rm -rf "$work/out"
done
