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
#include <cstdio>  // jpeglib.h uses FILE without including stdio
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_support.h"
#include "imaging/image_io.h"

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
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (fullColour)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    Made made;
    made.scans = cinfo.num_scans;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t{width} * 3);
    while (cinfo.next_scanline < height) {
        FillRow(cinfo.next_scanline, width, row.data());
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    made.bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return made;
}

// A valid progressive file of an 8 x 8 picture in full colour with `scans` scans (single AC
// coefficients refined bit by bit), whose frame header then claims width x height; a comment
// pads it to a size that could hold that many pixels.
Made MakeBomb(int scans, uint32_t width, uint32_t height)
{
    std::vector<jpeg_scan_info> script;
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k) {
            script.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
            for (int bit = 10; bit > 0; --bit)
                script.push_back({1, {c, 0, 0, 0}, k, k, bit, bit - 1});
        }
    script.resize(size_t(scans));
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.scan_info = script.data();
    cinfo.num_scans = scans;
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<uint8_t> comment(60000, 'x');
    for (uint64_t left = uint64_t{width} * height / 8192 + 1024; left > 0;) {
        const unsigned n = unsigned(std::min<uint64_t>(left, comment.size()));
        jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), n);
        left -= n;
    }
    std::vector<uint8_t> row(8 * 3, 128);
    while (cinfo.next_scanline < 8) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Made made;
    made.bytes.assign(buffer, buffer + size);
    made.scans = scans;
    std::free(buffer);
    for (size_t i = 2; i + 9 < made.bytes.size(); ++i)
        if (made.bytes[i] == 0xff && made.bytes[i + 1] == 0xc2) {
            made.bytes[i + 5] = uint8_t(height >> 8);
            made.bytes[i + 6] = uint8_t(height);
            made.bytes[i + 7] = uint8_t(width >> 8);
            made.bytes[i + 8] = uint8_t(width);
            break;
        }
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
