// SPDX-License-Identifier: GPL-3.0-or-later
// Aiming at a file size: for each photograph, format and limit, how many encodes of the whole
// picture the search takes, its time (the sample's encodes included) against one plain encode
// at the quality it found, and how far under the limit the file lands (never over).
// Usage: max_bytes_bench <photo-folder> [count]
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

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: max_bytes_bench <photo-folder> [count]\n");
        return 2;
    }
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 6;
    const std::vector<fs::path> photos = Photographs(argv[1], 1000000, count);

    std::printf("%-8s %-8s %8s %8s %10s %8s\n", "format", "limit", "encodes", "x plain",
                "size/limit", "q100 fits");
    for (const char* word : {"jpg", "webp", "avif"}) {
        const imaging::FormatRow* format = imaging::FindOutputFormat(word);
        for (const uint64_t limit : {100000u, 300000u, 1000000u}) {
            double encodes = 0, ratio = 0, fill = 0;
            int done = 0, failed = 0, over = 0, topFits = 0;
            for (const fs::path& photo : photos) {
                PreparedRun run;
                imaging::Image picture;
                if (!PreparePicture(photo.string(), run, picture))
                    return 1;
                imaging::FitColoursToFormat(picture, format->type);
                std::vector<uint8_t> bytes;
                int made = 0;
                imaging::EncodeOptions options;
                const double start = CpuSeconds();
                const imaging::Status s =
                    EncodeWithin(picture, *format, options, limit, nullptr, bytes, &made);
                const double searched = CpuSeconds() - start;
                if (!s) {
                    ++failed;
                    continue;
                }
                // The quality it found, encoded once more on its own.
                int found = -1;
                for (int q = 100; q >= 1 && found < 0; --q) {
                    imaging::MemoryWriter out;
                    options.quality = q;
                    if (imaging::Encode(picture, format->type, options, out) &&
                        out.Size() == bytes.size())
                        found = q;
                    if (out.Size() < bytes.size())
                        break;
                }
                options.quality = found > 0 ? found : 90;
                imaging::MemoryWriter plain;
                const double plainStart = CpuSeconds();
                (void)imaging::Encode(picture, format->type, options, plain);
                const double plainTime = CpuSeconds() - plainStart;
                encodes += made;
                ratio += searched / plainTime;
                over += bytes.size() > limit;
                ++done;
                // How close under the limit counts where the limit decides: a file whose
                // highest quality is under it cannot come closer.
                if (found == 100)
                    ++topFits;
                else
                    fill += double(bytes.size()) / double(limit);
            }
            if (done == 0) {
                std::printf("%-8s %-8llu   (none fits: %d)\n", word, (unsigned long long)limit,
                            failed);
                continue;
            }
            std::printf("%-8s %-8llu %8.1f %8.2f %10.3f %8d%s\n", word, (unsigned long long)limit,
                        encodes / done, ratio / done,
                        done > topFits ? fill / (done - topFits) : 1.0, topFits,
                        over > 0 ? "  OVER"
                        : failed ? "  (some did not fit)"
                                 : "");
        }
    }
    return 0;
}
