#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test under a private X
# server; then builds the imaging layer with AddressSanitizer and UBSan and runs its tests and
# the fuzz replays again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
# -noreset: an X server resets when its last client leaves, and a test connecting just then
# would find no display.
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -j"$jobs" --output-on-failure)

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRODIVIVAZ_GUI=OFF -DRODIVIVAZ_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ctest -j"$jobs" --output-on-failure)
