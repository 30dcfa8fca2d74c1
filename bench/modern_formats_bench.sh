#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The later formats against other tools, one file per process, single-threaded where the tool
# lets us choose (our command line with --jobs 1, ImageMagick with one thread, libvips with a
# concurrency of 1, cwebp without -mt); the CPU time (user + system, every thread counted) and
# the wall time of each tool over the whole batch.
#
#   W6: HEIC (made once with heif-enc -q 80 from the photographs) -> 50 % bicubic -> JPEG q90
#   W7: JPEG -> 50 % -> WebP q90
#
#   bench/modern_formats_bench.sh [path/to/rodivivaz-cli] <photo-folder> [count]
#
# Needs heif-enc (libheif-examples), ImageMagick, vips (libvips-tools) and cwebp (webp); the
# photographs come from bench/fetch-photos.sh.
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
count=${3:-18}
for tool in heif-enc convert identify vips cwebp; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

# The same choice as cli_jobs_bench.sh: photographs of 2 to 20 megapixels spread evenly.
mapfile -t sized < <(find "$photos" -iname '*.jpg' -size +300k -print0 |
    xargs -0 -n1 identify -format '%w %h %i\n' 2>/dev/null |
    awk '{ p = $1 * $2; name = $0; sub(/^[0-9]+ [0-9]+ /, "", name)
           if (p >= 2e6 && p <= 20e6) printf "%d %s\n", p, name }' | sort -n)
(( ${#sized[@]} >= count )) || { echo "only ${#sized[@]} photographs of 2 to 20 MP" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# HEIC encoding takes minutes: the files are kept beside the photographs for the next run.
cache=$(realpath "$photos/..")/heic-q80
mkdir -p "$work/jpeg" "$work/heic" "$cache"
for ((i = 0; i < count; i++)); do
    pick=$(realpath "${sized[i * ${#sized[@]} / count]#* }")
    ln -s "$pick" "$work/jpeg/photo$i.jpg"
    heic="$cache/$(basename "${pick%.*}").heic"
    [[ -s $heic ]] || heif-enc -q 80 "$pick" -o "$heic" >/dev/null
    ln -s "$heic" "$work/heic/photo$i.heic"
done

export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

# measure <label> <command template with {in} {out} {w} {h}> <input folder> <output extension>
# Prints the label, the CPU seconds and the wall seconds over every file.
measure() {
    local label=$1 template=$2 inputs=$3 ext=$4
    local out="$work/out-$label" cpu=0 wall=0
    rm -rf "$out"
    mkdir -p "$out"
    for input in "$inputs"/*; do
        local base size w h command t
        base=$(basename "${input%.*}")
        size=$(identify -format '%w %h' "$input[0]" 2>/dev/null)
        w=$(( ${size% *} / 2 ))
        h=$(( ${size#* } / 2 ))
        command=${template//\{in\}/$input}
        command=${command//\{out\}/$out/$base.$ext}
        command=${command//\{outdir\}/$out}
        command=${command//\{w\}/$w}
        command=${command//\{h\}/$h}
        /usr/bin/time -o "$work/time" -f '%U %S %e' bash -c "$command" >/dev/null 2>&1 || true
        read -r user sys elapsed <"$work/time"
        cpu=$(awk -v a="$cpu" -v b="$user" -v c="$sys" 'BEGIN { print a + b + c }')
        wall=$(awk -v a="$wall" -v b="$elapsed" 'BEGIN { print a + b }')
    done
    local written
    written=$(find "$out" -name "*.$ext" | wc -l)
    printf '  %-12s CPU %7.2f s   wall %7.2f s   (%d files written)\n' "$label" "$cpu" "$wall" \
        "$written"
    echo "$cpu" >"$work/cpu-$label"
}

ratio() { awk -v a="$(cat "$work/cpu-$1")" -v b="$(cat "$work/cpu-$2")" 'BEGIN { printf "%.2f", a / b }'; }

echo "$count photographs, $(du -shL "$work/jpeg" | cut -f1) of JPEG, $(du -shL "$work/heic" | cut -f1) as HEIC"
echo "load before: $(uptime)"
echo "W6: HEIC -> 50 % bicubic -> JPEG q90"
measure ours "'$cli' --quiet --jobs 1 --format jpg --factor 0.5 --output {outdir} {in}" "$work/heic" jpg
measure imagemagick "convert {in} -filter Catrom -resize 50% -quality 90 {out}" "$work/heic" jpg
measure vips "vips resize {in} '{out}[Q=90]' 0.5 --kernel cubic" "$work/heic" jpg
echo "  CPU ratio: ImageMagick / ours $(ratio imagemagick ours), vips / ours $(ratio vips ours)"
echo "W7: JPEG -> 50 % -> WebP q90"
measure ours "'$cli' --quiet --jobs 1 --format webp --factor 0.5 --output {outdir} {in}" "$work/jpeg" webp
measure cwebp "cwebp -quiet -q 90 -resize {w} {h} {in} -o {out}" "$work/jpeg" webp
measure vips "vips resize {in} '{out}[Q=90]' 0.5 --kernel cubic" "$work/jpeg" webp
echo "  CPU ratio: ours / cwebp $(ratio ours cwebp), vips / ours $(ratio vips ours)"
echo "load after:  $(uptime)"
