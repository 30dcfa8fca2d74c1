#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's conversion on 1 and 2 workers: the throughput ratio and whether both wrote the
# same bytes. Usage: bench/convert_window_bench.sh <build-folder> <photo-folder> [count]
set -euo pipefail
build=$1
photos=$2
count=${3:-40}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() { xvfb-run -a "$build/bin/convert_window_bench" "$photos" "$out/$1" "$1" "$count"; }
echo "load before: $(uptime)"
one=$(run 1)
echo "$one"
two=$(run 2)
echo "$two"
echo "load after: $(uptime)"
rate() { sed -n 's/.*(\([0-9.]*\) photographs\/s.*/\1/p' <<<"$1"; }
echo "throughput 2 workers / 1 worker: $(awk -v a="$(rate "$two")" -v b="$(rate "$one")" 'BEGIN { printf "%.2fx", a / b }')"
if diff -r "$out/1" "$out/2" >/dev/null; then
    echo "outputs: byte-identical ($(ls "$out/1" | wc -l) files)"
else
    echo "outputs: DIFFER"
    exit 1
fi
