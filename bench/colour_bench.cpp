// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping colours costs. W1 (JPEG -> 50 % bicubic -> JPEG q90) on the photographs as they
// are and on the same files with a wide-gamut profile (Display P3 primaries) embedded, the
// profile kept in the output; and each photograph to PCX with and without that profile, where
// the profile means turning every pixel into sRGB. CPU time of one core, the best of `reps`
// runs of each photograph, summed over the photographs.
//
// Usage: colour_bench <photo-folder> [reps] [max-files]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/byte_writer.h"
#include "imaging/colour.h"
#include "imaging/image.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using imaging::ImageType;

namespace {

// The JPEG file with an APP2 ICC_PROFILE segment holding `profile` right after its SOI.
std::vector<uint8_t> WithProfile(const std::vector<uint8_t>& jpeg,
                                 const std::vector<uint8_t>& profile)
{
    static const char kName[] = "ICC_PROFILE";  // with its NUL
    const size_t length = 2 + sizeof kName + 2 + profile.size();
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xff, 0xe2, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), kName, kName + sizeof kName);
    out.insert(out.end(), {1, 1});  // segment 1 of 1
    out.insert(out.end(), profile.begin(), profile.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The smallest CPU time of `reps` runs of `work`; false when it failed.
bool BestOf(int reps, const std::function<bool()>& work, double& best)
{
    best = 1e30;
    for (int i = 0; i < reps; ++i) {
        const double start = CpuSeconds();
        if (!work())
            return false;
        best = std::min(best, CpuSeconds() - start);
    }
    return true;
}

bool HalfSizeToJpeg(const std::vector<uint8_t>& file, bool& profileKept)
{
    imaging::Image image;
    if (!imaging::LoadMemory(file.data(), file.size(), ImageType::None, {}, image) ||
        !image.Resample(std::max<int64_t>(1, image.Width() / 2),
                        std::max<int64_t>(1, image.Height() / 2)))
        return false;
    imaging::MemoryWriter out;
    if (!imaging::Encode(image, ImageType::Jpeg, {}, out))
        return false;
    imaging::Image back;
    profileKept =
        imaging::LoadMemory(out.Bytes().data(), out.Bytes().size(), ImageType::None, {}, back) &&
        !back.Meta().iccProfile.empty();
    return true;
}

bool ToPcx(const std::vector<uint8_t>& file)
{
    imaging::Image image;
    if (!imaging::LoadMemory(file.data(), file.size(), ImageType::None, {}, image))
        return false;
    imaging::FitColoursToFormat(image, ImageType::Pcx);  // as a conversion does
    imaging::MemoryWriter out;
    return static_cast<bool>(imaging::Encode(image, ImageType::Pcx, {}, out));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <photo-folder> [reps] [max-files]\n", argv[0]);
        return 2;
    }
    const int reps = argc > 2 ? std::stoi(argv[2]) : 3;
    const size_t maxFiles = argc > 3 ? std::stoul(argv[3]) : 8;
    std::vector<fs::path> photos;
    for (const auto& entry : fs::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg" &&
            entry.file_size() > 300 * 1024)
            photos.push_back(entry.path());
    std::sort(photos.begin(), photos.end(), [](const fs::path& a, const fs::path& b) {
        return fs::file_size(a) < fs::file_size(b);
    });
    if (photos.empty()) {
        std::fprintf(stderr, "no photographs under %s (run bench/fetch-photos.sh)\n", argv[1]);
        return 2;
    }
    if (photos.size() > maxFiles) {  // spread over the sizes, the largest always in
        std::vector<fs::path> chosen;
        for (size_t i = 0; i < maxFiles; ++i)
            chosen.push_back(photos[(i + 1) * photos.size() / maxFiles - 1]);
        photos = chosen;
    }
    // Display P3's primaries and white point, with a plain 2.2 gamma.
    const std::vector<uint8_t> p3 = imaging::MakeRgbProfile(
        {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, 1 / 2.2);
    if (p3.empty()) {
        std::fprintf(stderr, "cannot make the P3 profile\n");
        return 1;
    }

    double w1Plain = 0, w1Profiled = 0, pcxPlain = 0, pcxProfiled = 0;
    std::printf("%-44s %10s %10s %10s %10s\n", "photograph", "W1", "W1 P3", "PCX", "PCX P3");
    for (const fs::path& photo : photos) {
        const std::vector<uint8_t> plain = testsupport::ReadBytes(photo.string());
        const std::vector<uint8_t> profiled = WithProfile(plain, p3);
        bool keptPlain = false, keptProfiled = false;
        double a = 0, b = 0, c = 0, d = 0;
        if (!BestOf(
                reps, [&] { return HalfSizeToJpeg(plain, keptPlain); }, a) ||
            !BestOf(
                reps, [&] { return HalfSizeToJpeg(profiled, keptProfiled); }, b) ||
            !BestOf(
                reps, [&] { return ToPcx(plain); }, c) ||
            !BestOf(
                reps, [&] { return ToPcx(profiled); }, d)) {
            std::printf("%-44s cannot be read or written\n", photo.filename().c_str());
            continue;
        }
        if (keptPlain || !keptProfiled) {
            std::printf("%-44s CHECK FAILED: the profile was not kept as it should be\n",
                        photo.filename().c_str());
            continue;
        }
        std::printf("%-44s %9.3fs %9.3fs %9.3fs %9.3fs\n", photo.filename().c_str(), a, b, c, d);
        w1Plain += a;
        w1Profiled += b;
        pcxPlain += c;
        pcxProfiled += d;
    }
    std::printf("%-44s %9.3fs %9.3fs %9.3fs %9.3fs\n", "all", w1Plain, w1Profiled, pcxPlain,
                pcxProfiled);
    std::printf("W1 with the profile kept: %+.1f %% time; PCX with the pixels turned into sRGB: "
                "%+.1f %% time\n",
                (w1Profiled / w1Plain - 1) * 100, (pcxProfiled / pcxPlain - 1) * 100);
    return 0;
}
