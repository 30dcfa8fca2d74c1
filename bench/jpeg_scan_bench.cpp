// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of progressive JPEGs against the decoder's scan budget: the largest camera frames and
// panoramas we can make (they must decode), the worst file the budget still admits, and scan
// bombs (refused before decoding). Prints figures; not a test.
//
// Usage: jpeg_scan_bench
// Each case runs in a process of its own, so that its peak memory (VmHWM) is its own. Times are
// CPU seconds (user + system) of the decode alone; the file is made in memory first.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/image_io.h"
#include "support/jpeg_bytes.h"

namespace {

// A photograph-like picture: smooth shading with fine grain, so that every scan has work.
void FillRow(uint32_t y, uint32_t width, uint8_t* row)
{
    uint32_t noise = y * 2654435761u;
    for (uint32_t x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int grain = int(noise >> 28) - 8;
        row[3 * x] = uint8_t(std::clamp<int>(int((x * 255ull) / width) + grain, 0, 255));
        row[3 * x + 1] = uint8_t(std::clamp<int>(int((y * 255ull) / 9000) % 256 + grain, 0, 255));
        row[3 * x + 2] = uint8_t(std::clamp<int>(128 + grain * 3, 0, 255));
    }
}

struct Made {
    std::vector<uint8_t> bytes;
    int scans = 0;
};

// A progressive file of width x height: libjpeg's usual progression, with full-resolution
// colour (4:4:4) or halved colour (4:2:0).
Made MakePhoto(uint32_t width, uint32_t height, bool fullColour)
{
    Made made;
    made.bytes = testsupport::CompressWithLibjpeg(
        width, height, [&](uint32_t y, uint8_t* row) { FillRow(y, width, row); },
        [&](jpeg_compress_struct& cinfo) {
            if (fullColour)
                cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
            jpeg_simple_progression(&cinfo);
            made.scans = cinfo.num_scans;
        });
    return made;
}

// A scan bomb over width x height, padded to a size that could hold that many pixels.
Made MakeBomb(int scans, uint32_t width, uint32_t height)
{
    Made made;
    made.bytes =
        testsupport::ScanBomb(scans, width, height, uint64_t{width} * height / 8192 + 1024);
    made.scans = scans;
    return made;
}

struct Case {
    const char* what;
    uint32_t width, height;
    bool photo;       // a photograph-like file; else a bomb
    bool fullColour;  // photographs only
    int scans;        // bombs only
};

void RunCase(const Case& c)
{
    const Made made =
        c.photo ? MakePhoto(c.width, c.height, c.fullColour) : MakeBomb(c.scans, c.width, c.height);
    const double start = CpuSeconds();
    imaging::Image image;
    const imaging::Status s = imaging::LoadMemory(made.bytes.data(), made.bytes.size(),
                                                  imaging::ImageType::None, {}, image);
    const double seconds = CpuSeconds() - start;
    const double mpix = double(c.width) * c.height / 1e6;
    std::printf(
        "%-44s %6.1f MP %4d scans %9.2e scan-px %9.0f KiB file  %7.2f s  peak %5ld MiB  %s\n",
        c.what, mpix, made.scans, mpix * 1e6 * made.scans, double(made.bytes.size()) / 1024,
        seconds, PeakKib() / 1024, s ? "decoded" : ("refused: " + s.Message()).c_str());
    std::fflush(stdout);
}

}  // namespace

int main()
{
    const Case cases[] = {
        {"camera 24 MP, 4:2:0", 6000, 4000, true, false, 0},
        {"camera 100 MP, 4:2:0", 11648, 8736, true, false, 0},
        {"camera 151 MP, 4:4:4", 14204, 10652, true, true, 0},
        {"panorama 240 MP (40000 x 6000), 4:2:0", 40000, 6000, true, false, 0},
        {"largest picture taken (16384^2), 4:2:0", 16384, 16384, true, false, 0},
        {"worst admitted: 25 scans over 13000^2", 13000, 13000, false, false, 25},
        {"bomb: 490 scans over 16000^2", 16000, 16000, false, false, 490},
        {"bomb: 2000 scans over 1024^2", 1024, 1024, false, false, 2000},
        {"bomb: 2 scans over 16384^2 in full colour", 16384, 16384, false, false, 2},
    };
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) {
            RunCase(c);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-44s the process ended abnormally\n", c.what);
    }
    return 0;
}
