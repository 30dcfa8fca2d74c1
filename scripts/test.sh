#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything (Release) and runs every test under a private X
# server; then builds the whole program again with AddressSanitizer and UBSan and runs every
# test once more (the window's included), and builds the threaded parts with ThreadSanitizer
# and runs the tests that start threads.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh --tests
jobs=$(nproc)

# -noreset: an X server resets when its last client leaves, and a test connecting just then
# would find no display.
run_tests() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -j"$jobs" --output-on-failure "$@"
}

echo "== Formatting (clang-format, the project's .clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== Licence lines (SPDX-License-Identifier in the first lines of every source file)"
missing=$(git ls-files '*.cpp' '*.h' '*.sh' '*.py' 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' |
    while read -r file; do
        head -3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$file"
    done)
if [[ -n "$missing" ]]; then
    echo "no licence line in:" "$missing"
    exit 1
fi

echo "== Release build and every test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
# Every process of these tests under a ceiling of 6 GiB of address space: a hostile file that
# gets past a cap fails its test instead of taking the machine. (The sanitizers below reserve
# terabytes of address space for their shadow memory, so their runs go without.)
(cd build && ulimit -v $((6 * 1024 * 1024)) && run_tests)

# The sanitizer builds: optimised a little and with line tables only, which keeps their build
# within a few minutes and their reports readable.
sanitized=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
           -DRODIVIVAZ_BENCH=OFF)

echo "== AddressSanitizer and UBSan: every test"
cmake -S . -B build-sanitize "${sanitized[@]}" -DRODIVIVAZ_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
    LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests)

echo "== ThreadSanitizer: the tests that start threads"
threaded='^(ThumbLoaders|FileList|HostileFiles|ConversionRun|ParallelRun|OutputSets|Cli|TextRender|SecondStart[A-Za-z]*)\.'
cmake -S . -B build-tsan "${sanitized[@]}" -DRODIVIVAZ_TSAN=ON
cmake --build build-tsan -j"$jobs" --target convert_tests core_tests ui_tests app_tests cli_tests rodivivaz-cli
(cd build-tsan &&
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp \
    run_tests -R "$threaded")
