#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's recipe for converting on several machines with GNU parallel, run with the local
# host only (":"): it must write the same files, byte for byte, as one direct run.
#
# Usage: parallel_recipe_test.sh <rodivivaz-cli>
set -euo pipefail
cli=$(realpath "$1")
command -v parallel >/dev/null || { echo "parallel: GNU parallel is missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir photos direct
for i in 1 2 3 4 5; do
    convert -size $((60 + i))x48 "gradient:red-blue" -swirl $((i * 30)) "photos/photo$i.jpg"
done
"$cli" --format png --factor 0.5 --output direct photos/*.jpg

# The recipe, as the README gives it, with ":" for the list of hosts.
parallel --will-cite --sshlogin : --transferfile {} --return {/.}.png --cleanup \
    "$cli" --format png --factor 0.5 --output . {} ::: photos/*.jpg 2>/dev/null

failed=0
for file in direct/*.png; do
    if ! cmp -s "$file" "$(basename "$file")"; then
        echo "parallel: $(basename "$file") differs from the direct run's"
        failed=1
    fi
done
[[ $(ls direct | wc -l) -eq 5 ]] || { echo "parallel: the direct run wrote $(ls direct | wc -l) files"; failed=1; }
if [[ $failed -eq 0 ]]; then echo "parallel: 1 passed, 0 failed"; else echo "parallel: 0 passed, 1 failed"; fi
exit $failed
