// SPDX-License-Identifier: GPL-3.0-or-later
// What the smart crop costs: each photograph filled to 1080 x 1080 with the centre kept and with
// the most detailed part kept, JPEG to JPEG, CPU time of each (best of a few runs).
// Usage: size_modes_bench <photo-folder> [count] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/convert/picture_pipeline.h"
#include "imaging/format_registry.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

// Both crops go through the same whole conversion, so the crop's cost is the difference between
// two full times. The first conversion that fails ends the run with 1, before any total is
// printed.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: size_modes_bench <photo-folder> [count] [runs]\n");
        return 2;
    }
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::vector<fs::path> photos = Photographs(argv[1], 300000, count);
    testsupport::TempFolder out("size_modes_bench");

    double centreTotal = 0, smartTotal = 0;
    for (const fs::path& photo : photos) {
        // Seconds, indexed by mode (0 centre, 1 smart); the start value is far above a real
        // conversion, so the first run replaces it.
        double best[2] = {1e9, 1e9};
        for (int mode = 0; mode < 2; ++mode) {
            // Set up afresh for each mode and shared by its repeats; only the crop anchor differs
            // between the two.
            PreparedRun run;
            run.params.m_format = imaging::FindOutputFormat("jpg");
            run.params.m_size.mode = SizeMode::Fill;
            run.params.m_size.boxWidth = 1080;
            run.params.m_size.boxHeight = 1080;
            run.params.m_size.crop = mode == 0 ? CropAnchor::Centre : CropAnchor::Smart;
            for (int r = 0; r < runs; ++r) {
                const double start = CpuSeconds();
                const imaging::Status s =
                    ConvertPicture(photo.string(), (out.Path() / "out.jpg").string(), run);
                const double spent = CpuSeconds() - start;
                if (!s) {
                    std::fprintf(stderr, "%s: %s\n", photo.c_str(), s.Message().c_str());
                    return 1;
                }
                // Other load on the machine can only add time, so the smallest run is the closest
                // to the true cost.
                best[mode] = std::min(best[mode], spent);
            }
        }
        centreTotal += best[0];
        smartTotal += best[1];
        std::printf("%-48s centre %6.1f ms  smart %6.1f ms  %+5.1f %%\n", photo.filename().c_str(),
                    best[0] * 1e3, best[1] * 1e3, (best[1] - best[0]) * 100 / best[0]);
    }
    // The percentage compares the sums, so slow photographs weigh more: 0.1 to 0.2 s and 0.9 to
    // 0.9 s give +10 %, not the +50 % mean of the lines above.
    std::printf("all %zu: centre %.2f s, smart %.2f s: the smart crop costs %+.1f %%\n",
                photos.size(), centreTotal, smartTotal,
                (smartTotal - centreTotal) * 100 / centreTotal);
    return 0;
}
