#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory and CPU time of conversions that stream, on the benchmark photographs: W1 (JPEG ->
# 50 % -> JPEG q90) per photograph, ours (and, when given, an earlier build's) against
# `vips resize` and Pillow; then the CPU time of W1 and of W3 (fit 800 x 800 -> uncompressed
# TIFF) over the whole set beside djpeg/cjpeg pipelines that decode at a reduced scale.
#
#   bench/stream_bench.sh [path/to/rodivivaz-cli] [photo folder] [earlier rodivivaz-cli]
#
# Needs /usr/bin/time; vips (libvips-tools), Pillow (python3-pil), djpeg/cjpeg
# (libjpeg-turbo-progs) and pamscale/pnmtotiff (netpbm) are each optional.
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
photos=${2:-/tmp/benchphotos/photos}
before=${3:-}
[[ -d $photos ]] || bench/fetch-photos.sh "$(dirname "$photos")"
mapfile -t files < <(find "$photos" -iname '*.jpg' | sort)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH=/usr/bin:$PATH  # Debian's python3 with its Pillow

# peak KB of a command, its output thrown away
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
# CPU seconds (user + system, children included) of a shell command
cpu() { /usr/bin/time -f "%U %S" bash -c "$1" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f", $1 + $2 }'; }

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
with Image.open(sys.argv[1]) as image:
    half = image.resize(((image.width + 1) // 2, (image.height + 1) // 2), Image.BICUBIC)
    half.save(sys.argv[2], quality=90)
PY

printf '%-40s %11s %9s %9s %9s %9s\n' "W1 peak RSS (MB)" size before ours vips pillow
for f in "${files[@]}"; do
    size=$(identify -format '%wx%h' "$f" 2>/dev/null || echo "?")
    mkdir -p "$work/a" "$work/b"
    b=-
    [[ -n $before ]] && b=$(peak "$before" --factor 0.5 --quality 90 --output "$work/b" "$f")
    o=$(peak "$cli" --factor 0.5 --quality 90 --output "$work/a" "$f")
    v=-
    command -v vips >/dev/null && v=$(peak vips resize "$f" "$work/v.jpg[Q=90]" 0.5 --kernel cubic)
    p=-
    python3 -c 'import PIL' 2>/dev/null && p=$(peak python3 "$work/pillow.py" "$f" "$work/p.jpg")
    mb() { [[ $1 == - ]] && echo - || awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
    printf '%-40s %11s %9s %9s %9s %9s\n' "$(basename "$f")" "$size" "$(mb "$b")" "$(mb "$o")" \
        "$(mb "$v")" "$(mb "$p")"
    rm -rf "$work/a" "$work/b"
done

echo
echo "CPU seconds over ${#files[@]} photographs, one process a file"
list=$(printf '%q ' "${files[@]}")
mkdir -p "$work/o"
run_each() { # $1: command with {} for the file and {o} for the output name
    local cmd="" f n
    for f in "${files[@]}"; do
        n=$(basename "${f%.*}")
        cmd+="${1//\{\}/$(printf '%q' "$f")}; "
        cmd=${cmd//\{o\}/$work/o/$n}
    done
    cpu "$cmd"
}
echo "W1 ours:                      $(run_each "$cli --factor 0.5 --quality 90 --output $work/o {} >/dev/null")"
[[ -n $before ]] && echo "W1 before:                    $(run_each "$before --factor 0.5 --quality 90 --output $work/o {} >/dev/null")"
if command -v djpeg >/dev/null; then
    echo "W1 djpeg -scale 1/2 | cjpeg:  $(run_each "djpeg -scale 1/2 {} | cjpeg -quality 90 > {o}.jpg")"
fi
command -v vips >/dev/null &&
    echo "W1 vips resize:               $(run_each "vips resize {} {o}.jpg[Q=90] 0.5 --kernel cubic")"
echo "W3 ours:                      $(run_each "$cli --fit 800x800 --format tif --output $work/o {} >/dev/null")"
[[ -n $before ]] && echo "W3 before:                    $(run_each "$before --fit 800x800 --format tif --output $work/o {} >/dev/null")"
if command -v djpeg >/dev/null && command -v pamscale >/dev/null; then
    # The smallest M/8 that keeps the long side at 800 or more, as a reduced decode would take.
    cmd=""
    for f in "${files[@]}"; do
        read -r w h < <(identify -format '%w %h\n' "$f")
        long=$(( w > h ? w : h ))
        m=1
        while (( long * m / 8 < 800 && m < 8 )); do m=$((m + 1)); done
        cmd+="djpeg -scale $m/8 $(printf '%q' "$f") | pamscale -xyfit 800 800 | pnmtotiff > $work/o/x.tif; "
    done
    echo "W3 djpeg -scale M/8 | pamscale | pnmtotiff: $(cpu "$cmd")"
fi
