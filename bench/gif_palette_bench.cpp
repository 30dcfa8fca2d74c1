// SPDX-License-Identifier: GPL-3.0-or-later
// Our GIF animation writer against a palette for each frame: an animation (the GIF of
// animation_bench.sh, say) is read, each frame resized by `factor` (below 1, so that the frames
// have more than 256 colours; at 1 the writer keeps each frame's own colours exactly), and
// written once as our animation (one libimagequant palette of every frame, each frame's changed
// rectangle) and once frame by frame as still GIFs (libimagequant's palette for each, every frame
// whole). Prints the bytes, the mean PSNR of the frames against the resized ones and the CPU
// time of each.
//   gif_palette_bench <animation.gif> [factor]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/animation.h"
#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

double Psnr(const imaging::Image& a, const imaging::Image& b)
{
    double sum = 0;
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (size_t i = 0; i < a.RowBytes(); ++i) {
            const double d = double(a.Row(y)[i]) - b.Row(y)[i];
            sum += d * d;
        }
    const double mse = sum / (double(a.RowBytes()) * a.Height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gif_palette_bench <animation.gif> [factor]\n");
        return 2;
    }
    const double factor = argc > 2 ? std::atof(argv[2]) : 0.75;
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(argv[1]);
    imaging::Animation animation;
    if (imaging::Status s = imaging::DecodeFrames(bytes.data(), bytes.size(), {}, animation); !s) {
        std::fprintf(stderr, "%s\n", s.Message().c_str());
        return 1;
    }
    for (imaging::AnimationFrame& frame : animation.frames)
        if (!frame.image.Resample(std::lround(animation.width * factor),
                                  std::lround(animation.height * factor)))
            return 1;
    animation.width = animation.frames[0].image.Width();
    animation.height = animation.frames[0].image.Height();
    std::printf("%zu frames of %u x %u\n", animation.frames.size(), animation.width,
                animation.height);

    double start = CpuSeconds();
    imaging::MemoryWriter whole;
    if (!imaging::EncodeGifFrames(animation, {}, whole))
        return 1;
    const double wholeSeconds = CpuSeconds() - start;
    imaging::Animation back;
    if (!imaging::DecodeFrames(whole.Bytes().data(), whole.Size(), {}, back))
        return 1;
    double wholePsnr = 0;
    for (size_t f = 0; f < back.frames.size(); ++f)
        wholePsnr += Psnr(animation.frames[f].image, back.frames[f].image) / back.frames.size();

    size_t eachBytes = 0;
    double eachPsnr = 0;
    double eachSeconds = 0;
    for (const imaging::AnimationFrame& frame : animation.frames) {
        imaging::MemoryWriter out;
        start = CpuSeconds();
        if (!imaging::EncodeGif(frame.image, {}, out))
            return 1;
        eachSeconds += CpuSeconds() - start;
        eachBytes += out.Size();
        imaging::Image still;
        if (!imaging::LoadMemory(out.Bytes().data(), out.Size(), imaging::ImageType::Gif, {},
                                 still))
            return 1;
        eachPsnr += Psnr(frame.image, still) / animation.frames.size();
    }
    std::printf("animation writer:   %9zu bytes  %.2f dB  %.2f s\n", whole.Size(), wholePsnr,
                wholeSeconds);
    std::printf("a palette a frame:  %9zu bytes  %.2f dB  %.2f s\n", eachBytes, eachPsnr,
                eachSeconds);
    return 0;
}
