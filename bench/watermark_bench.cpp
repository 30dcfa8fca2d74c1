// SPDX-License-Identifier: GPL-3.0-or-later
// What a watermark sized to each picture costs: every photograph converted JPEG to JPEG without
// a mark, with an image mark a fifth of the picture's width, and with a text mark as wide with
// an outline; at the photographs' own sizes and with the long side made 1600 pixels. One
// prepared run for all photographs, as a conversion run has: each mark is made once for each
// distinct width. CPU time, best of a few runs.
// Usage: watermark_bench <photo-folder> [count] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/convert/picture_pipeline.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

enum class Mark { None, Image, Text };

// The CPU seconds of converting every photograph with one prepared run; negative on a failure.
double ConvertAll(const std::vector<fs::path>& photos, const ConvertParams& params,
                  const fs::path& out, size_t& made)
{
    PreparedRun run;
    if (imaging::Status s = PrepareRun(params, run); !s) {
        std::fprintf(stderr, "watermark: %s\n", s.Message().c_str());
        return -1;
    }
    const double start = CpuSeconds();
    for (const fs::path& photo : photos) {
        if (imaging::Status s = ConvertPicture(photo.string(), (out / "out.jpg").string(), run);
            !s) {
            std::fprintf(stderr, "%s: %s\n", photo.c_str(), s.Message().c_str());
            return -1;
        }
    }
    const double spent = CpuSeconds() - start;
    made = run.marks ? run.marks->Made() : 0;
    return spent;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: watermark_bench <photo-folder> [count] [runs]\n");
        return 2;
    }
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 12;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::vector<fs::path> photos = Photographs(argv[1], 300000, count);
    testsupport::TempFolder out("watermark_bench");

    // A logo as people make them: 1200 x 400 with soft transparent edges.
    const std::string logo = (out.Path() / "logo.png").string();
    if (!imaging::SaveFile(testsupport::PatternImage(1200, 400, true), logo,
                           imaging::ImageType::Png, {})) {
        std::fprintf(stderr, "cannot write the logo\n");
        return 1;
    }

    std::printf("%zu photographs, best of %d runs\n", photos.size(), runs);
    for (const bool resized : {false, true}) {
        double best[3] = {1e9, 1e9, 1e9};
        size_t made[3] = {0, 0, 0};
        for (const Mark mark : {Mark::None, Mark::Image, Mark::Text}) {
            ConvertParams params;
            params.m_format = imaging::FindOutputFormat("jpg");
            if (resized) {
                params.m_size.mode = SizeMode::LongSide;
                params.m_size.side = 1600;
            }
            if (mark != Mark::None) {
                params.m_textWatermark = mark == Mark::Text;
                params.m_watermark = mark == Mark::Text ? "(c) 2026 {name}" : logo;
                params.m_font = "DejaVu Sans Bold 20";
                params.m_colour = {255, 255, 255};
                params.m_align = ALIGN_BOTTOM_RIGHT;
                params.m_mark.widthPercent = 20;
                params.m_mark.marginPercent = true;
                params.m_mark.marginX = 3;
                params.m_mark.marginY = 3;
                if (mark == Mark::Text)
                    params.m_mark.edge = MarkEdge::Outline;
            }
            const int m = int(mark);
            for (int r = 0; r < runs; ++r) {
                const double spent = ConvertAll(photos, params, out.Path(), made[m]);
                if (spent < 0)
                    return 1;
                best[m] = std::min(best[m], spent);
            }
        }
        const double n = double(photos.size());
        std::printf("%s: no mark %.1f ms a picture; image mark %.1f ms (%+.1f %%, %zu scaled); "
                    "text mark with outline %.1f ms (%+.1f %%, %zu drawn)\n",
                    resized ? "long side 1600" : "own size", best[0] * 1e3 / n, best[1] * 1e3 / n,
                    (best[1] - best[0]) * 100 / best[0], made[1], best[2] * 1e3 / n,
                    (best[2] - best[0]) * 100 / best[0], made[2]);
    }
    std::printf("peak memory %ld MiB\n", PeakKib() / 1024);
    return 0;
}
