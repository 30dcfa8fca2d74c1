// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files: developing one into a JPEG at full size and at half size, and thumbnails
// of raw files against those of JPEG files of the same size. bench/raw_bench.sh runs it beside
// the other decoders; it also writes the synthetic DNG files they all read.
//   raw_bench write DIR                 DNG files of a 24-megapixel picture, one per filter
//                                       layout, their known pictures as PNG, and small seeds
//   raw_bench convert FILE OUT [half]   FILE -> JPEG quality 90 (half: at 50 %)
//   raw_bench thumbs FILE...            thumbnail time per raw file and per JPEG of its size
//   raw_bench compare A B               mean and largest difference of two pictures
//   raw_bench size FILE                 the picture's width and height, upright
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "imaging/thumbnail_picture.h"
#include "support/dng_file.h"
#include "support/natural_picture.h"
#include "support/test_data.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int Write(const std::string& dir)
{
    std::filesystem::create_directories(dir + "/seeds");
    const imaging::Image picture = testsupport::NaturalPicture(6000, 4000);
    imaging::Image preview;
    if (!picture.ResampleTo(1620, 1080, preview))
        return 1;
    int orientation = 1;
    for (const char* cfa : {"RGGB", "BGGR", "GRBG", "GBRG"}) {
        testsupport::DngSpec spec;
        spec.picture = &picture;
        spec.cfa = cfa;
        spec.preview = &preview;
        if (!WriteBytes(dir + "/natural-" + cfa + ".dng", testsupport::MakeDng(spec)))
            return 1;
        // Small files for the fuzzer to start from, each layout in another orientation.
        const imaging::Image small = testsupport::PatchPicture(48, 32);
        testsupport::DngSpec seed;
        seed.picture = &small;
        seed.cfa = cfa;
        seed.orientation = orientation;
        seed.preview = orientation == 1 ? &small : nullptr;
        orientation = orientation == 1 ? 6 : orientation + 1;
        if (!WriteBytes(dir + "/seeds/seed-" + cfa + ".dng", testsupport::MakeDng(seed)))
            return 1;
    }
    if (!imaging::SaveFile(picture, dir + "/natural.png", imaging::ImageType::Png, {}))
        return 1;
    std::printf("wrote %s/natural-{RGGB,BGGR,GRBG,GBRG}.dng (6000 x 4000), natural.png, seeds/\n",
                dir.c_str());
    return 0;
}

int Convert(const std::string& file, const std::string& out, bool half)
{
    imaging::DecodeOptions options;
    imaging::Image image;
    if (half) {
        // What a 50 % conversion asks of the decoder: a picture of at least one pixel, which
        // the raw decoder meets with half the sensor's size.
        options.minWidth = options.minHeight = 1;
        if (imaging::Status s = imaging::LoadFile(file, imaging::ImageType::None, options, image);
            !s) {
            std::fprintf(stderr, "%s\n", s.Message().c_str());
            return 1;
        }
        if (!image.Resample(image.SourceWidth() / 2, image.SourceHeight() / 2))
            return 1;
    } else if (imaging::Status s =
                   imaging::LoadFile(file, imaging::ImageType::None, options, image);
               !s) {
        std::fprintf(stderr, "%s\n", s.Message().c_str());
        return 1;
    }
    if (imaging::Status s = imaging::SaveFile(image, out, imaging::ImageType::Jpeg, {}); !s) {
        std::fprintf(stderr, "%s\n", s.Message().c_str());
        return 1;
    }
    return 0;
}

// The best of five thumbnails of one file, in milliseconds.
double ThumbnailTime(const std::string& path)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        imaging::Image thumb;
        const auto start = Clock::now();
        if (!imaging::LoadThumbnailPicture(path, imaging::ImageType::None, 100, 80, nullptr, thumb))
            return -1;
        best = std::min(best, Since(start));
    }
    return best;
}

int Thumbs(const std::vector<std::string>& files)
{
    std::printf("%-40s %12s %10s %14s\n", "file", "size", "raw ms", "JPEG ms");
    for (const std::string& file : files) {
        imaging::Image whole;
        if (!imaging::LoadFile(file, imaging::ImageType::None, {}, whole))
            return 1;
        // A JPEG of the same size and picture, as a camera writes it (no preview of its own).
        const std::string jpeg = std::filesystem::temp_directory_path() / "raw-bench-same-size.jpg";
        if (!imaging::SaveFile(whole, jpeg, imaging::ImageType::Jpeg, {}))
            return 1;
        const double raw = ThumbnailTime(file), same = ThumbnailTime(jpeg);
        std::filesystem::remove(jpeg);
        std::printf("%-40s %5u x %-5u %10.1f %14.1f\n",
                    std::filesystem::path(file).filename().c_str(), whole.Width(), whole.Height(),
                    raw, same);
    }
    return 0;
}

int Compare(const std::string& a, const std::string& b)
{
    imaging::Image first, second;
    if (!imaging::LoadFile(a, imaging::ImageType::None, {}, first) ||
        !imaging::LoadFile(b, imaging::ImageType::None, {}, second))
        return 1;
    std::printf("mean %.2f  largest %d\n", testsupport::MeanDifference(first, second),
                testsupport::MaxDifference(first, second, false));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "write")
        return Write(args[1]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "convert")
        return Convert(args[1], args[2], args.size() == 4 && args[3] == "half");
    if (args.size() >= 2 && args[0] == "thumbs")
        return Thumbs({args.begin() + 1, args.end()});
    if (args.size() == 3 && args[0] == "compare")
        return Compare(args[1], args[2]);
    if (args.size() == 2 && args[0] == "size") {
        imaging::Image probe;
        if (!imaging::LoadThumbnailPicture(args[1], imaging::ImageType::None, 1, 1, nullptr, probe))
            return 1;
        std::printf("%u %u\n", probe.SourceWidth(), probe.SourceHeight());
        return 0;
    }
    std::fprintf(stderr, "usage: raw_bench write DIR | convert FILE OUT [half] | thumbs FILE... | "
                         "compare A B | size FILE\n");
    return 2;
}
