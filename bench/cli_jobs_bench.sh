#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# rodivivaz-cli --jobs 2 against --jobs 1 on a mixed batch of photographs of 2 to 20 megapixels
# (factor 0.5 to JPEG): wall time of each, the speed-up, and whether both wrote the same bytes.
#
#   bench/cli_jobs_bench.sh [path/to/rodivivaz-cli] <photo-folder> [count]
#
# The photographs come from bench/fetch-photos.sh; ImageMagick's identify reads their sizes.
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
count=${3:-18}
identify=/usr/bin/identify
[[ -x $identify ]] || { echo "ImageMagick's identify is needed to read the sizes" >&2; exit 2; }

# Every photograph of 2 to 20 megapixels, smallest first, then `count` of them spread evenly.
mapfile -t sized < <(find "$photos" -iname '*.jpg' -size +300k -print0 |
    xargs -0 -n1 "$identify" -format '%w %h %i\n' 2>/dev/null |
    awk '{ p = $1 * $2; name = $0; sub(/^[0-9]+ [0-9]+ /, "", name)
           if (p >= 2e6 && p <= 20e6) printf "%d %s\n", p, name }' | sort -n)
(( ${#sized[@]} >= count )) || { echo "only ${#sized[@]} photographs of 2 to 20 MP" >&2; exit 2; }
batch=()
pixels=0
for ((i = 0; i < count; i++)); do
    pick=${sized[i * ${#sized[@]} / count]}
    batch+=("${pick#* }")
    pixels=$((pixels + ${pick%% *}))
done
total=$((pixels / 1000000))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
    mkdir -p "$work/$1"
    local start end
    start=$(date +%s.%N)
    "$cli" --quiet --jobs "$1" --format jpg --factor 0.5 --output "$work/$1" "${batch[@]}"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
echo "batch: $count photographs, $total megapixels in all (2 to 20 each)"
echo "load before: $(uptime)"
one=$(run 1)
two=$(run 2)
echo "load after:  $(uptime)"
echo "--jobs 1: $one s    --jobs 2: $two s    speed-up $(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.2fx", a / b }')"
[[ $(ls "$work/1" | wc -l) -eq $count ]] || { echo "wrong output count" >&2; exit 1; }
if diff -r "$work/1" "$work/2" >/dev/null; then
    echo "outputs: byte-identical ($count files)"
else
    echo "outputs: DIFFER" >&2
    exit 1
fi
