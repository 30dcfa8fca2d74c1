#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GIF of photographs: the first six benchmark photographs fitted into 800 x 800 and written as
# GIF by our command line (libimagequant's palette, full dithering) and by ImageMagick's
# `convert in -resize 800x800 out.gif` (its default quantiser and dither). Each GIF is measured
# against the same tool's own resize written as PNG, so that the PSNR is the palette's loss
# alone, not the difference of two resamplers; the file's size; and the wall time of the whole
# conversion (decode, resize, palette, write), one process at a time and one thread each.
#
#   bench/gif_bench.sh [path/to/rodivivaz-cli] <photo-folder> [count]
#
# Needs ImageMagick (convert, compare); the photographs come from bench/fetch-photos.sh.
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
count=${3:-6}
for tool in convert compare; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
mapfile -t picks < <(find "$photos" -iname '*.jpg' -size +300k | sort | head -n "$count")
(( ${#picks[@]} == count )) || { echo "fewer than $count photographs under $photos" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1

# wall <command...>: milliseconds the command takes.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}

psnr() {
    # compare's status says the pictures differ, which they do.
    { compare -metric PSNR "$1" "$2" null: 2>&1 || true; } | awk '{ print $1 }'
}

printf '%-28s %8s %8s %9s %9s %7s %7s\n' photograph "dB ours" "dB IM" "KB ours" "KB IM" \
    "ms ours" "ms IM"
total_ours=0 total_im=0 smaller=0
for photo in "${picks[@]}"; do
    base=$(basename "${photo%.*}")
    mkdir -p "$work/$base"
    cd "$work/$base"
    ln -sf "$photo" in.jpg
    ms_ours=$(wall "$cli" --quiet --jobs 1 --format gif --fit 800x800 --name ours in.jpg)
    "$cli" --quiet --jobs 1 --format png --fit 800x800 --name ours in.jpg
    ms_im=$(wall convert in.jpg -resize 800x800 im.gif)
    convert in.jpg -resize 800x800 im.png
    db_ours=$(psnr ours.png ours.gif)
    db_im=$(psnr im.png im.gif)
    kb_ours=$(( $(stat -c %s ours.gif) / 1000 ))
    kb_im=$(( $(stat -c %s im.gif) / 1000 ))
    if (( kb_ours < kb_im )); then smaller=$((smaller + 1)); fi
    total_ours=$((total_ours + ms_ours))
    total_im=$((total_im + ms_im))
    printf '%-28.28s %8.2f %8.2f %9d %9d %7d %7d\n' "$base" "$db_ours" "$db_im" "$kb_ours" \
        "$kb_im" "$ms_ours" "$ms_im"
    cd - >/dev/null
done
echo "ours smaller on $smaller of $count; mean time per picture: ours $((total_ours / count)) ms," \
    "ImageMagick $((total_im / count)) ms"
