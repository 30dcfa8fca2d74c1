#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Thumbnail time per photograph through the real window's loaders, before (each file decoded
# whole at 1/8) and after (the camera's preview, a progressive file's first scans), on 1 and 2
# workers, and Pillow's draft mode on the same photographs in the same minutes.
#
#   bench/thumbnail_bench.sh [build] <photo-folder> [count] [rounds]
#
# The photographs come from bench/fetch-photos.sh: `count` (default 18) of those of 2 to 20
# megapixels, spread over the sizes as cli_jobs_bench.sh picks them. Needs xvfb-run,
# ImageMagick's identify (the sizes) and python3-pil.
set -euo pipefail

build=$(realpath "${1:-build}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
count=${3:-18}
rounds=${4:-3}
here=$(dirname "$(realpath "$0")")
identify=/usr/bin/identify
[[ -x $identify ]] || { echo "ImageMagick's identify is needed to read the sizes" >&2; exit 2; }

# Every photograph of 2 to 20 megapixels, smallest first, then `count` of them spread evenly.
mapfile -t sized < <(find "$photos" -iname '*.jpg' -size +300k -print0 |
    xargs -0 -n1 "$identify" -format '%w %h %[interlace] %i\n' 2>/dev/null |
    awk '{ p = $1 * $2; name = $0; sub(/^[0-9]+ [0-9]+ [^ ]+ /, "", name)
           if (p >= 2e6 && p <= 20e6) printf "%d %s %s\n", p, $3, name }' | sort -n)
(( ${#sized[@]} >= count )) || { echo "only ${#sized[@]} photographs of 2 to 20 MP" >&2; exit 2; }
batch=()
progressive=0
for ((i = 0; i < count; i++)); do
    pick=${sized[i * ${#sized[@]} / count]}
    rest=${pick#* }
    [[ ${rest%% *} == JPEG ]] && progressive=$((progressive + 1))  # identify's word for it
    batch+=("${rest#* }")
done
echo "batch: $count photographs of 2 to 20 megapixels, $progressive of them progressive"
echo "load before: $(uptime)"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/thumbnail_bench" "$rounds" "${batch[@]}" \
    2> >(grep -v -e Gtk-WARNING -e '^$' -e skins/ >&2)
/usr/bin/python3 "$here/thumbnail_pillow.py" "$rounds" "${batch[@]}"
echo "load after:  $(uptime)"
