#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# rodivivaz-cli against the command-line converters Debian packages (ImageMagick, GraphicsMagick,
# libvips), on the same photographs and the same three jobs, on one core and on all of them.
# Every output is checked (count and pixel size) before its time is believed.
#
#   bench/cli_bench.sh [path/to/rodivivaz-cli] [files] [WIDTHxHEIGHT]
#
# One core: our --jobs 1; the peers one file after the other with their own threads limited to
# one. All cores: our --jobs N; the peers as N processes side by side (xargs -P), each on one
# thread, which is how a batch runs fastest with them. A peer that is not installed is listed
# as "not installed".
set -euo pipefail

cli=${1:-build/bin/rodivivaz-cli}
count=${2:-12}
size=${3:-2400x1600}
cores=$(nproc)
width=${size%x*}
height=${size#*x}
[[ -x $cli ]] || { echo "no rodivivaz-cli at $cli (build it first)" >&2; exit 2; }
cli=$(realpath "$cli")

# The Debian programs themselves, not any wrapper earlier on PATH.
im=/usr/bin/convert
identify=/usr/bin/identify
gm=$(command -v gm || true)
vips=$(command -v vips || true)
[[ -x $im && -x $identify ]] || { echo "ImageMagick's convert and identify are needed to make the inputs" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
echo "making $count photographs of $size ..."
for ((i = 0; i < count; i++)); do
    # Smooth gradients with noise and edges: closer to a photograph than flat colour.
    "$im" -size "$size" -seed "$i" plasma:fractal -blur 0x1 +noise Gaussian \
        -quality 92 "$work/in/photo$i.jpg"
done
inputs=("$work"/in/*.jpg)

half_w=$(( (width + 1) / 2 )); half_h=$(( (height + 1) / 2 ))
if (( width >= height )); then fit_w=800; fit_h=$(( (height * 800 + width / 2) / width ));
else fit_h=800; fit_w=$(( (width * 800 + height / 2) / height )); fi
fit_scale=$(awk -v w="$width" -v h="$height" 'BEGIN { s = 800 / (w > h ? w : h); printf "%.8f", s }')

now() { date +%s.%N; }

# check FOLDER EXT W H: every input has an output of that size (±1 pixel for rounding).
check() {
    local folder=$1 ext=$2 w=$3 h=$4 n
    n=$(find "$folder" -maxdepth 1 -name "*.$ext" | wc -l)
    [[ $n -eq $count ]] || { echo "wrong output: $n of $count .$ext files in $folder" >&2; return 1; }
    local f dims
    for f in "$folder"/*."$ext"; do
        dims=$("$identify" -format "%w %h" "$f[0]")
        awk -v d="$dims" -v w="$w" -v h="$h" 'BEGIN { split(d, a, " ");
            exit !(a[1] - w <= 1 && w - a[1] <= 1 && a[2] - h <= 1 && h - a[2] <= 1) }' ||
            { echo "wrong size $dims (expected $w $h) in $f" >&2; return 1; }
    done
}

# One peer command per file: "$1" holds the input, "$o" the output without its extension.
peer_command() {
    local tool=$1 job=$2
    case "$tool/$job" in
    imagemagick/half) echo "$im \"\$1\" -filter Catrom -resize 50% -quality 90 \"\$o.jpg\"" ;;
    imagemagick/png) echo "$im \"\$1\" \"\$o.png\"" ;;
    imagemagick/fit) echo "$im \"\$1\" -filter Catrom -resize 800x800 -compress None \"\$o.tif\"" ;;
    graphicsmagick/half) echo "$gm convert \"\$1\" -filter Catrom -resize 50% -quality 90 \"\$o.jpg\"" ;;
    graphicsmagick/png) echo "$gm convert \"\$1\" \"\$o.png\"" ;;
    graphicsmagick/fit) echo "$gm convert \"\$1\" -filter Catrom -resize 800x800 -compress None \"\$o.tif\"" ;;
    vips/half) echo "$vips resize \"\$1\" \"\$o.jpg[Q=90]\" 0.5 --kernel cubic" ;;
    vips/png) echo "$vips copy \"\$1\" \"\$o.png\"" ;;
    vips/fit) echo "$vips resize \"\$1\" \"\$o.tif[compression=none]\" $fit_scale --kernel cubic" ;;
    esac
}

# run TOOL JOB PARALLEL -> prints seconds; the outputs land in $work/out.
run() {
    local tool=$1 job=$2 parallel=$3 start end
    rm -rf "$work/out"; mkdir -p "$work/out"
    start=$(now)
    if [[ $tool == rodivivaz ]]; then
        local args=()
        case $job in
        half) args=(--format jpg --factor 0.5) ;;
        png) args=(--format png) ;;
        fit) args=(--format tif --size 800x800 --keep-aspect) ;;
        esac
        "$cli" --quiet --jobs "$parallel" --output "$work/out" "${args[@]}" "${inputs[@]}"
    else
        local script
        script="$(peer_command "$tool" "$job")"
        printf '%s\n' "${inputs[@]}" |
            OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 \
            xargs -P "$parallel" -I{} sh -c 'o="$2/$(basename "$1" .jpg)"; '"$script" sh {} "$work/out"
    fi
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

ext_of() { case $1 in half) echo jpg ;; png) echo png ;; fit) echo tif ;; esac; }
dims_of() { case $1 in half) echo "$half_w $half_h" ;; png) echo "$width $height" ;; fit) echo "$fit_w $fit_h" ;; esac; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A one all
tools=(rodivivaz imagemagick graphicsmagick vips)
for job in half png fit; do
    for tool in "${tools[@]}"; do
        if [[ $tool == graphicsmagick && -z $gm ]] || [[ $tool == vips && -z $vips ]]; then
            one[$tool/$job]=-; all[$tool/$job]=-; continue
        fi
        echo "  $job: $tool ..." >&2
        one[$tool/$job]=$(run "$tool" "$job" 1)
        # shellcheck disable=SC2046
        check "$work/out" "$(ext_of "$job")" $(dims_of "$job")
        all[$tool/$job]=$(run "$tool" "$job" "$cores")
        # shellcheck disable=SC2046
        check "$work/out" "$(ext_of "$job")" $(dims_of "$job")
    done
done

echo
echo "$count JPEG photographs of $size, $cores cores; seconds for the whole batch (lower is better)."
echo "ratio = the peer's time / rodivivaz-cli's time on the same setting (above 1: we are faster)."
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the"
echo "machine takes cores away, above all from the all-cores column)."
printf '%-28s %-15s %9s %9s %9s %9s\n' job tool "1 core" ratio "$cores cores" ratio
declare -A names=([half]="JPEG -> 50% bicubic -> JPEG" [png]="JPEG -> PNG" [fit]="fit 800x800 -> TIFF (none)")
for job in half png fit; do
    for tool in "${tools[@]}"; do
        if [[ ${one[$tool/$job]} == - ]]; then
            printf '%-28s %-15s %9s\n' "${names[$job]}" "$tool" "not installed"
            continue
        fi
        r1=$(awk -v p="${one[$tool/$job]}" -v o="${one[rodivivaz/$job]}" 'BEGIN { printf "%.2f", p / o }')
        rn=$(awk -v p="${all[$tool/$job]}" -v o="${all[rodivivaz/$job]}" 'BEGIN { printf "%.2f", p / o }')
        printf '%-28s %-15s %9s %9s %9s %9s\n' "${names[$job]}" "$tool" "${one[$tool/$job]}" "$r1" \
            "${all[$tool/$job]}" "$rn"
    done
done
echo
echo "rodivivaz-cli scaling, --jobs $cores against --jobs 1 (throughput ratio):"
for job in half png fit; do
    printf '  %-28s %s\n' "${names[$job]}" \
        "$(awk -v a="${one[rodivivaz/$job]}" -v b="${all[rodivivaz/$job]}" 'BEGIN { printf "%.2fx", a / b }')"
done
