#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Three outputs of each photograph (2048 pixels on the long side as JPEG, a 1080 x 1080 fill as
# WebP, 400 pixels on the long side as JPEG named {name}_thumb): one rodivivaz-cli run with three
# --output-set against three runs of rodivivaz-cli, one for each output, and against Pillow doing
# the same, one process for each output as a person would script it. Wall time of each, best of
# the rounds; every output is counted and its size checked before its time is believed.
#
#   bench/output_sets_bench.sh [build] <photo-folder> [count] [rounds] [jobs]
#
# The photographs come from bench/fetch-photos.sh: the JPEG files above 300 KB. `jobs` (default
# 1) is rodivivaz-cli's --jobs; Pillow's processes run one after the other on one core each.
# Needs ImageMagick's identify (the checks) and python3-pil.
set -euo pipefail

build=$(realpath "${1:-build}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
count=${3:-24}
rounds=${4:-2}
jobs=${5:-1}
here=$(dirname "$(realpath "$0")")
cli=$build/bin/rodivivaz-cli
identify=/usr/bin/identify
[[ -x $cli ]] || { echo "no rodivivaz-cli in $build/bin (build it first)" >&2; exit 2; }
[[ -x $identify ]] || { echo "ImageMagick's identify is needed for the checks" >&2; exit 2; }

mapfile -t batch < <(find "$photos" -iname '*.jpg' -size +300k | sort | head -n "$count")
(( ${#batch[@]} > 0 )) || { echo "no photographs under $photos" >&2; exit 2; }
count=${#batch[@]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# check FOLDER: three outputs of every photograph, each of its size.
check() {
    local folder=$1 f dims
    [[ $(find "$folder" -type f | wc -l) -eq $((3 * count)) ]] ||
        { echo "wrong output: $(find "$folder" -type f | wc -l) files in $folder" >&2; return 1; }
    for f in "$folder"/*.webp; do
        dims=$("$identify" -format "%w %h" "$f" 2>/dev/null)
        [[ $dims == "1080 1080" ]] || { echo "wrong size $dims in $f" >&2; return 1; }
    done
    for f in "$folder"/*_thumb.jpg; do
        dims=$("$identify" -format "%w %h" "$f" 2>/dev/null)
        awk -v d="$dims" 'BEGIN { split(d, a, " "); m = a[1] > a[2] ? a[1] : a[2];
            exit !(m >= 399 && m <= 400) }' || { echo "wrong size $dims in $f" >&2; return 1; }
    done
}

one_run() {
    "$cli" --quiet --jobs "$jobs" --output "$1" \
        --output-set 'format=jpg sizemode=long side=2048' \
        --output-set 'format=webp sizemode=fill box=1080x1080' \
        --output-set 'format=jpg sizemode=long side=400 names={name}_thumb' "${batch[@]}"
}
three_runs() {
    "$cli" --quiet --jobs "$jobs" --output "$1" --format jpg --long 2048 "${batch[@]}"
    "$cli" --quiet --jobs "$jobs" --output "$1" --format webp --fill 1080x1080 "${batch[@]}"
    "$cli" --quiet --jobs "$jobs" --output "$1" --format jpg --long 400 --name '{name}_thumb' \
        "${batch[@]}"
}
pillow() {
    local py="/usr/bin/python3 $here/output_sets_pillow.py"
    $py long 2048 jpg "$1" "" "${batch[@]}"
    $py fill 1080x1080 webp "$1" "" "${batch[@]}"
    $py long 400 jpg "$1" _thumb "${batch[@]}"
}

cat "${batch[@]}" >/dev/null  # every round finds them in the page cache
echo "$count photographs, rodivivaz-cli --jobs $jobs, best of $rounds rounds"
echo "load before: $(uptime)"
declare -A best
for ((r = 0; r < rounds; r++)); do
    for way in one_run three_runs pillow; do
        rm -rf "$work/$way" && mkdir -p "$work/$way"
        start=$(now)
        "$way" "$work/$way"
        spent=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
        check "$work/$way"
        if [[ -z ${best[$way]:-} ]] || awk -v a="$spent" -v b="${best[$way]}" 'BEGIN { exit !(a < b) }'; then
            best[$way]=$spent
        fi
    done
done
echo "load after:  $(uptime)"
printf "one run, three output sets:  %6.2f s\n" "${best[one_run]}"
printf "three runs, one output each: %6.2f s\n" "${best[three_runs]}"
printf "Pillow, a process an output: %6.2f s\n" "${best[pillow]}"
awk -v a="${best[one_run]}" -v b="${best[three_runs]}" -v c="${best[pillow]}" \
    'BEGIN { printf "one run / three runs: %.2fx; one run / Pillow: %.2fx\n", a / b, a / c }'
