// SPDX-License-Identifier: GPL-3.0-or-later
// Naming the outputs of a long run: N entries of one name (as `--files-from` with one path
// repeated gives them), and N entries of N names, planned as both front ends plan them.
// Usage: output_plan_bench [N]   (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/convert/output_plan.h"

int main(int argc, char** argv)
{
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "output_plan_bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    const std::string source = (folder / "photo.jpg").string();
    std::FILE* file = std::fopen(source.c_str(), "w");
    std::fclose(file);

    for (const bool oneName : {true, false}) {
        std::vector<PlanEntry> entries;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = oneName ? "photo.jpg" : "photo" + std::to_string(i) + ".jpg";
            entries.push_back({source, OutputPathFor((folder / "out").string(), name, "png")});
        }
        const auto start = std::chrono::steady_clock::now();
        const std::vector<PlannedOutput> plan = PlanOutputs(entries, Overwrite::Rename);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Every output distinct, or the figure means nothing.
        std::vector<std::string> paths;
        for (const PlannedOutput& output : plan)
            paths.push_back(output.path);
        std::sort(paths.begin(), paths.end());
        if (std::adjacent_find(paths.begin(), paths.end()) != paths.end()) {
            std::fprintf(stderr, "two entries were given one output\n");
            return 1;
        }
        std::printf("%zu entries of %s: planned in %.3f s (last: %s)\n", count,
                    oneName ? "one name" : "distinct names", seconds,
                    fs::path(plan.back().path).filename().c_str());
    }
    fs::remove_all(folder);
    return 0;
}
