// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the smaller outputs of a run are better made from a larger output than from the
// decode: each photograph decoded once, then resized to 400 pixels on the long side straight
// from the decode and from its 2048-pixel result, CPU time of each (best of a few runs) and how
// far the two pictures lie apart.
// Usage: output_sets_bench <photo-folder> [count] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/convert/picture_pipeline.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

// `image` resized into `out` so that its long side is `side`, as a run makes each output.
bool ResizeLong(const imaging::Image& image, uint32_t side, imaging::Image& out)
{
    const bool wide = image.Width() >= image.Height();
    const double scale = double(side) / (wide ? image.Width() : image.Height());
    return static_cast<bool>(
        image.ResampleTo(std::max<int64_t>(1, int64_t(image.Width() * scale + 0.5)),
                         std::max<int64_t>(1, int64_t(image.Height() * scale + 0.5)), out));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: output_sets_bench <photo-folder> [count] [runs]\n");
        return 2;
    }
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 12;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::vector<fs::path> photos = Photographs(argv[1], 300000, count);

    double decodeTotal = 0, directTotal = 0, chainedTotal = 0, differenceTotal = 0;
    for (const fs::path& photo : photos) {
        imaging::Image decoded;
        double decode = CpuSeconds();
        if (imaging::Status s = LoadPicture(photo.string(), decoded); !s) {
            std::fprintf(stderr, "%s: %s\n", photo.c_str(), s.Message().c_str());
            return 1;
        }
        decode = CpuSeconds() - decode;
        imaging::Image large;
        if (!ResizeLong(decoded, 2048, large))
            return 1;
        double best[2] = {1e9, 1e9};
        imaging::Image made[2];
        for (int way = 0; way < 2; ++way) {
            for (int r = 0; r < runs; ++r) {
                imaging::Image small;
                const double start = CpuSeconds();
                // From the decode, or from the 2048 result.
                if (!ResizeLong(way == 0 ? decoded : large, 400, small))
                    return 1;
                best[way] = std::min(best[way], CpuSeconds() - start);
                made[way] = std::move(small);
            }
        }
        const double difference = testsupport::MeanDifference(made[0], made[1]);
        decodeTotal += decode;
        directTotal += best[0];
        chainedTotal += best[1];
        differenceTotal += difference;
        std::printf("%-44s %5ux%-5u decode %6.1f ms  400 from decode %6.1f ms  from 2048 %5.1f ms"
                    "  mean difference %.2f\n",
                    photo.filename().c_str(), decoded.Width(), decoded.Height(), decode * 1e3,
                    best[0] * 1e3, best[1] * 1e3, difference);
    }
    const double n = double(std::max<size_t>(1, photos.size()));
    std::printf("%zu photographs, a photograph: decode %.1f ms, 400 from the decode %.1f ms, "
                "from the 2048 result %.1f ms, mean difference %.2f of 255\n",
                photos.size(), decodeTotal * 1e3 / n, directTotal * 1e3 / n, chainedTotal * 1e3 / n,
                differenceTotal / n);
    return 0;
}
