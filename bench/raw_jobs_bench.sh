#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Camera raw files converted several at once: COPIES copies of the Canon sample developed at full
# size into JPEG by rodivivaz-cli with --jobs 1, 4 and the number of cores, each the best wall
# time of three runs with its CPU time (GNU time; the decoder processes' time is counted in).
# Several decoders at once share the cores between their OpenMP teams (imaging/raw_process.cpp).
#   bench/raw_jobs_bench.sh [BUILD_DIR] [WORK_DIR] [COPIES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${2:-$build/raw-jobs-bench}"
copies="${3:-8}"
cli="$build/bin/rodivivaz-cli"
mkdir -p "$work/in"
rm -f "$work"/in/*.cr2
for i in $(seq "$copies"); do
    cp "$root/tests/data/raw/IMG_5952.CR2" "$work/in/copy-$i.cr2"
done
printf "%-6s %8s %8s\n" jobs wall-s cpu-s
for jobs in 1 4 "$(nproc)"; do
    best=""
    for _ in 1 2 3; do
        rm -rf "$work/out"
        mkdir "$work/out"
        /usr/bin/time -f "%e %U %S" -o "$work/time.txt" \
            "$cli" --quiet --jobs "$jobs" --format jpg --output "$work/out" "$work"/in/*.cr2
        line=$(awk '{printf "%.2f %.2f", $1, $2 + $3}' "$work/time.txt")
        if [[ -z "$best" ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a < b)}'; then
            best="$line"
        fi
    done
    printf "%-6s %8s %8s\n" "$jobs" $best
done
