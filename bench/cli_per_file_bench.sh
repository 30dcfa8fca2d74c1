#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# rodivivaz-cli run once per file (as scripts, `find -exec` and the GNU parallel recipe run it)
# against one process for the same files: CPU time (user + system) of each, side by side in one
# run, JPEG -> 50 % -> JPEG; and the start-up CPU of a process converting a 16 x 16 JPEG.
#
#   bench/cli_per_file_bench.sh [path/to/rodivivaz-cli] <photo-folder> [count]
#
# The photographs come from bench/fetch-photos.sh.
set -euo pipefail

cli=$(realpath "${1:-build/bin/rodivivaz-cli}")
photos=${2:?photo folder (bench/fetch-photos.sh)}
count=${3:-18}

mapfile -t batch < <(find "$photos" -iname '*.jpg' -size +300k | sort | head -n "$count")
(( ${#batch[@]} == count )) || { echo "only ${#batch[@]} photographs" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds of the children of one bash command, from /proc's accounting through `times`.
cpu_of() {
    bash -c "$1; times" | tail -n 1 |
        awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}

convert -size 16x16 xc:'#c80a0a' "$work/tiny.jpg"  # ImageMagick
mkdir -p "$work/tiny"
runs=100
tiny=$(cpu_of "for i in \$(seq $runs); do '$cli' --quiet --format jpg --output '$work/tiny' '$work/tiny.jpg'; done")
echo "start-up: $(awk -v t="$tiny" -v n="$runs" 'BEGIN { printf "%.1f", t * 1000 / n }') ms of CPU per process converting a 16 x 16 JPEG ($runs runs)"

mkdir -p "$work/one" "$work/each"
list=$(printf "'%s' " "${batch[@]}")
for round in 1 2 3; do
    one=$(cpu_of "'$cli' --quiet --jobs 1 --format jpg --factor 0.5 --output '$work/one' $list")
    each=$(cpu_of "for f in $list; do '$cli' --quiet --jobs 1 --format jpg --factor 0.5 --output '$work/each' \"\$f\"; done")
    echo "round $round: one process $one s, one process per file $each s of CPU:" \
        "$(awk -v a="$one" -v b="$each" 'BEGIN { printf "%+.1f %%", (b - a) * 100 / a }')"
done
if diff -r "$work/one" "$work/each" >/dev/null; then
    echo "outputs: byte-identical (${#batch[@]} files)"
else
    echo "outputs: DIFFER" >&2
    exit 1
fi
