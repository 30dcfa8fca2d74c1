// SPDX-License-Identifier: GPL-3.0-or-later
// What every benchmark measures (the process's CPU time and its peak memory) and where its
// photographs are.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// User plus system CPU time of this process, in seconds.
inline double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Where the benchmark photographs are kept (bench/fetch-photos.sh fills it): RODIVIVAZ_BENCH_DATA,
// else the user's cache folder.
inline std::string PhotoCache()
{
    if (const char* dir = std::getenv("RODIVIVAZ_BENCH_DATA"))
        return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"))
        return std::string(xdg) + "/rodivivaz/bench-photos";
    if (const char* home = std::getenv("HOME"))
        return std::string(home) + "/.cache/rodivivaz/bench-photos";
    return "build/bench-data";
}

// Peak resident memory of this process image (not inherited from whoever started it), KiB.
inline long PeakKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The first `count` JPEG photographs larger than `minBytes` under `folder`, in path order.
inline std::vector<std::filesystem::path> Photographs(const std::string& folder, uintmax_t minBytes,
                                                      size_t count)
{
    std::vector<std::filesystem::path> photos;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg" &&
            entry.file_size() > minBytes)
            photos.push_back(entry.path());
    std::sort(photos.begin(), photos.end());
    photos.resize(std::min(photos.size(), count));
    return photos;
}
