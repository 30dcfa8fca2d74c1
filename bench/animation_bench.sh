#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An animated GIF to animated WebP: our command line against gif2webp at the same settings, lossy
# at quality 75 (gif2webp's own) and lossless (gif2webp's default); one process at a time, the
# best wall time of three runs each, the size of each file and its share of the GIF's.
# The GIF is made by bench/make_animation.py from the first benchmark photograph: 100 frames of
# 480 x 270 (bench/fetch-photos.sh fetches the photographs).
#
#   bench/animation_bench.sh [path/to/rodivivaz-cli] <photo-folder>
#
# Needs gif2webp and webpinfo (webp), python3 with PIL (python3-pil).
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
here=$(cd "$(dirname "$0")" && pwd)
for tool in gif2webp webpinfo; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
photo=$(find "$photos" -iname '*.jpg' -size +300k | sort | head -n 1)
[[ -n $photo ]] || { echo "no photograph under $photos" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH=/usr/bin:$PATH python3 "$here/make_animation.py" "$photo" "$work/anim.gif"
gif_bytes=$(stat -c %s "$work/anim.gif")
echo "GIF: 100 frames of 480 x 270, $gif_bytes bytes"

# best <command...>: the best wall time of three runs, in milliseconds.
best() {
    local fastest=""
    for _ in 1 2 3; do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        local ms=$(( (end - start) / 1000000 ))
        [[ -z $fastest || $ms -lt $fastest ]] && fastest=$ms
    done
    echo "$fastest"
}

# frames <file>: the number of frames webpinfo counts, and whether it found no error.
frames() {
    webpinfo -summary "$1" | awk '/Number of frames/ { n = $4 } /No error/ { ok = 1 }
        END { print (ok ? n : "damaged") }'
}

printf '%-9s %-10s %9s %7s %9s %12s %s\n' mode tool bytes "of GIF" ms "of gif2webp" frames
for mode in lossy lossless; do
    mkdir -p "$work/ours-$mode" "$work/ref-$mode"
    if [[ $mode == lossy ]]; then
        ours=("$cli" --quiet --jobs 1 --format webp --quality 75 --output "$work/ours-$mode"
              "$work/anim.gif")
        ref=(gif2webp -quiet -lossy -q 75 "$work/anim.gif" -o "$work/ref-$mode/anim.webp")
    else
        ours=("$cli" --quiet --jobs 1 --format webp --lossless --output "$work/ours-$mode"
              "$work/anim.gif")
        ref=(gif2webp -quiet "$work/anim.gif" -o "$work/ref-$mode/anim.webp")
    fi
    ours_ms=$(best "${ours[@]}")
    ref_ms=$(best "${ref[@]}")
    for tool in ours ref; do
        file="$work/$tool-$mode/anim.webp"
        bytes=$(stat -c %s "$file")
        ms=$([[ $tool == ours ]] && echo "$ours_ms" || echo "$ref_ms")
        name=$([[ $tool == ours ]] && echo rodivivaz || echo gif2webp)
        printf '%-9s %-10s %9d %7.3f %9d %12.2f %s\n' "$mode" "$name" "$bytes" \
            "$(echo "$bytes / $gif_bytes" | bc -l)" "$ms" "$(echo "$ms / $ref_ms" | bc -l)" \
            "$(frames "$file")"
    done
done
