#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs libFuzzer targets one after another, each for a given time, seeded with the project's test
# files of its format; new crashers land in the target's folder under tests/data/crashers/.
#   fuzz/run.sh BUILD_DIR SECONDS TARGET...     e.g. fuzz/run.sh build-fuzz 1200 heif webp
# BUILD_DIR is configured with clang and -DRODIVIVAZ_FUZZ=ON. Corpora grow under BUILD_DIR/corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
seconds="$2"
shift 2

# The test files each target starts from.
seeds_for() {
    case "$1" in
    heif) ls "$root"/tests/data/modern/*.heic "$root"/tests/data/modern/*.avif \
        "$root"/tests/data/metadata/*.heic "$root"/tests/data/metadata/*.avif ;;
    webp) ls "$root"/tests/data/modern/*.webp "$root"/tests/data/metadata/*.webp ;;
    jxl) ls "$root"/tests/data/modern/*.jxl "$root"/tests/data/metadata/*.jxl ;;
    gif) ls "$root"/tests/data/modern/*.gif ;;
    raw) # the DNG files raw_bench writes (build/bin/raw_bench write DIR, then DIR/seeds/*)
        ls "$root"/tests/data/crashers/raw/* "$build"/raw-seeds/*.dng 2>/dev/null || true ;;
    bmp) ls "$root"/tests/data/conformance/bmpsuite/*/*.bmp ;;
    png) ls "$root"/tests/data/conformance/*/png/* "$root"/tests/data/conformance/pngsuite/*.png \
        "$root"/tests/data/metadata/*.png ;;
    jpeg) ls "$root"/tests/data/conformance/*/jpeg/* "$root"/tests/data/metadata/*.jpg ;;
    encode) # a file of each format the loader reads
        ls "$root"/tests/data/modern/*.* "$root"/tests/data/metadata/*.* | grep -v '\.\(md\|sh\|c\|txt\)$' ;;
    exif) # the EXIF block of the test photograph, as it follows "Exif\0\0"
        python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = d.index(b"Exif\0\0") + 6
n = int.from_bytes(d[i - 8:i - 6], "big") - 8; open(sys.argv[2], "wb").write(d[i:i + n])' \
            "$root/tests/data/metadata/photo-exif.jpg" "$build/photo.exif"
        echo "$build/photo.exif" ;;
    *) ls "$root"/tests/data/conformance/*/"$1"/* 2>/dev/null || true ;;
    esac
}

for target in "$@"; do
    corpus="$build/corpus/$target"
    crashers="$root/tests/data/crashers/$target"
    mkdir -p "$corpus" "$crashers"
    seeds_for "$target" 2>/dev/null | while read -r f; do cp -n "$f" "$corpus/"; done
    echo "== $target: $seconds s from $(ls "$corpus" | wc -l) inputs"
    # -rss_limit_mb: a decoder that asks for more than our caps allow is a finding.
    LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
        "$build/bin/${target}_fuzz" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=20 -max_len=262144 -artifact_prefix="$crashers/" -print_final_stats=1 \
        2>&1 | grep -E "^stat::|^==[0-9]+== ?ERROR|^SUMMARY|Test unit written|^== " || true
done
