#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Camera raw files into JPEG (quality 90) at full size and at 50 %: our command line's decoder
# (raw_bench convert) against dcraw piped into cjpeg and darktable-cli, each the best wall time
# of three runs with its CPU time and peak memory (GNU time; for a pipe, its largest process).
# Then thumbnails of each raw file against a JPEG of its size, and the synthetic DNGs' pictures
# (ours, dcraw's) against the picture they were made from.
#   bench/raw_bench.sh [BUILD_DIR] [WORK_DIR]     (apt: dcraw libjpeg-turbo-progs darktable)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${2:-$build/raw-bench}"
bench="$build/bin/raw_bench"
mkdir -p "$work"
[[ -f "$work/natural-RGGB.dng" ]] || "$bench" write "$work"
files=("$work/natural-RGGB.dng" "$root/tests/data/raw/IMG_5952.CR2")

# best of three: "wall-seconds cpu-seconds peak-MiB"
measure() {
    local best="" line
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
            { echo "failed"; return; }
        line=$(awk '{printf "%.2f %.2f %.0f", $1, $2 + $3, $4 / 1024}' "$work/time.txt")
        if [[ -z "$best" ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a < b)}'; then
            best="$line"
        fi
    done
    echo "$best"
}

dt_config="$work/darktable-config"
darktable() {  # input output [width height]
    rm -f "$2"
    local size=()
    [[ $# -eq 4 ]] && size=(--width "$3" --height "$4")
    darktable-cli "$1" "$2" "${size[@]}" --hq true --core --configdir "$dt_config" \
        --conf plugins/imageio/format/jpeg/quality=90 --library :memory: >/dev/null 2>&1
}
export -f darktable
export dt_config

printf "%-20s %-6s %-14s %8s %8s %9s\n" file size tool wall-s cpu-s peak-MiB
for f in "${files[@]}"; do
    name=$(basename "$f")
    read -r w h < <("$bench" size "$f")
    for size in full 50%; do
        half=()
        dcraw_half=()
        dt_size=()
        if [[ $size == 50% ]]; then
            half=(half)
            dcraw_half=(-h)
            dt_size=($((w / 2)) $((h / 2)))
        fi
        for tool in ours dcraw darktable; do
            case $tool in
            ours) r=$(measure "$bench" convert "$f" "$work/out.jpg" "${half[@]}") ;;
            dcraw) r=$(measure bash -c "dcraw -c -w ${dcraw_half[*]} '$f' | cjpeg -quality 90 > '$work/out.jpg'") ;;
            darktable)
                if command -v darktable-cli >/dev/null; then
                    r=$(measure bash -c "darktable '$f' '$work/out.jpg' ${dt_size[*]}")
                else
                    r="not installed"
                fi ;;
            esac
            printf "%-20s %-6s %-14s %8s %8s %9s\n" "$name" "$size" "$tool" $r
        done
    done
done

echo
"$bench" thumbs "${files[@]}"

echo
echo "synthetic DNGs against the picture they were made from (natural.png), and dcraw's decode:"
for cfa in RGGB BGGR GRBG GBRG; do
    dng="$work/natural-$cfa.dng"
    dcraw -c -w -H 2 -g 2.4 12.92 "$dng" > "$work/dcraw-$cfa.ppm"
    printf "%s  ours vs picture: %s   dcraw vs picture: %s   ours vs dcraw: %s\n" "$cfa" \
        "$("$bench" compare "$dng" "$work/natural.png")" \
        "$("$bench" compare "$work/dcraw-$cfa.ppm" "$work/natural.png")" \
        "$("$bench" compare "$dng" "$work/dcraw-$cfa.ppm")"
done
