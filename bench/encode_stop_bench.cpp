// SPDX-License-Identifier: GPL-3.0-or-later
// How long the slow encoders (AVIF, WebP, JPEG XL) take to return once a run is stopped during
// a large encode: a noisy picture of the given size is saved, the stop flag raised after a
// delay, and the time from the flag to the return printed. A stopped encode must leave no file.
//   encode_stop_bench [WIDTH HEIGHT DELAY_MS]     (default 6000 4000 2000: 24 megapixels)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "imaging/format_registry.h"
#include "imaging/image_io.h"

int main(int argc, char** argv)
{
    const uint32_t width = argc > 2 ? uint32_t(std::atoi(argv[1])) : 6000;
    const uint32_t height = argc > 2 ? uint32_t(std::atoi(argv[2])) : 4000;
    const int delay = argc > 3 ? std::atoi(argv[3]) : 2000;
    imaging::Image picture;
    if (!picture.Allocate(width, height, false))
        return 1;
    uint32_t seed = 1;  // a ramp with noise: photographs cost encoders about as much
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width * 3; ++x) {
            seed = seed * 1103515245 + 12345;
            picture.Row(y)[x] = uint8_t((x / 3 + y) / 4 + ((seed >> 16) & 15));
        }
    int failures = 0;
    for (imaging::ImageType type :
         {imaging::ImageType::Avif, imaging::ImageType::Webp, imaging::ImageType::Jxl}) {
        const std::string word(imaging::FindFormat(type)->outputWord);
        const std::string path = "/tmp/encode-stop-bench." + word;
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point raised;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            raised = std::chrono::steady_clock::now();
            stop = true;
        });
        const imaging::Status s = imaging::SaveFile(picture, path, type, {}, &stop);
        const auto returned = std::chrono::steady_clock::now();
        stopper.join();
        const bool cancelled = s.Code() == imaging::ErrorCode::Cancelled;
        const bool noFile = ::access(path.c_str(), F_OK) != 0;
        if (cancelled && !noFile)
            ++failures;  // a finished encode keeps its file; a stopped one must not
        std::printf("%-5s %u x %u: %s; returned %.3f s after the stop%s\n", word.c_str(), width,
                    height, s ? "finished before the stop" : s.Message().c_str(),
                    std::chrono::duration<double>(returned - raised).count(),
                    cancelled && !noFile ? " (A FILE WAS LEFT)" : "");
        ::unlink(path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
