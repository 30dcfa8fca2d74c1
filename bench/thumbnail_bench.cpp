// SPDX-License-Identifier: GPL-3.0-or-later
// What a thumbnail costs: photographs dropped on the real main window and loaded by its
// loaders, once decoding each whole file at the reduced size its codec allows (as the window
// did before) and once from what the file already holds (the camera's preview, a progressive
// file's first scans), on 1 and 2 workers. Before timing, each photograph's two pictures are
// checked: the same pixels where no preview served, and the same source size either way.
// Needs an X display (run it under xvfb-run); bench/thumbnail_bench.sh picks the photographs
// and runs Pillow's draft mode on them in the same minutes.
//
// Usage: thumbnail_bench <rounds> <photo>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "bench/bench_support.h"
#include "bench/window_bench.h"
#include "core/item_list.h"
#include "core/thumbnail_loader.h"
#include "imaging/image_io.h"
#include "imaging/jpeg_scans.h"
#include "imaging/jpeg_thumbnail.h"
#include "imaging/thumbnail_picture.h"
#include "support/temp_folder.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kBoxWidth = 100;
constexpr uint32_t kBoxHeight = 80;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

bool SamePixels(const imaging::Image& a, const imaging::Image& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Pixels(), b.Pixels(), a.RowBytes() * a.Height()) == 0;
}

struct Photo {
    std::string path;
    std::string kind;  // baseline, progressive
    std::string served;
    double wholeMs = 0, quickMs = 0;  // one thread, best of the rounds
};

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

// The two pictures of one photograph, and what each costs on this thread alone.
bool Check(Photo& photo, int rounds)
{
    const std::vector<uint8_t> bytes = ReadBytes(photo.path);
    imaging::JpegLayout layout;
    photo.kind = !imaging::WalkJpeg(bytes.data(), bytes.size(), 1000, layout) ? "unwalkable"
                 : layout.frameMarker == 0xc2                                 ? "progressive"
                                                                              : "baseline";
    imaging::DecodeOptions options;
    options.minWidth = kBoxWidth;
    options.minHeight = kBoxHeight;
    imaging::Image whole, quick;
    photo.wholeMs = photo.quickMs = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (!imaging::LoadFile(photo.path, imaging::ImageType::Jpeg, options, whole))
            return false;
        photo.wholeMs = std::min(photo.wholeMs, Ms(Clock::now() - start));
        start = Clock::now();
        if (!imaging::LoadThumbnailPicture(photo.path, imaging::ImageType::Jpeg, kBoxWidth,
                                           kBoxHeight, nullptr, quick))
            return false;
        photo.quickMs = std::min(photo.quickMs, Ms(Clock::now() - start));
    }
    if (whole.SourceWidth() != quick.SourceWidth() || whole.SourceHeight() != quick.SourceHeight())
        return false;
    // What the picture was made from, as the JPEG decoder says.
    imaging::JpegThumbnailSource source = imaging::JpegThumbnailSource::WholeFile;
    imaging::ByteReader in(bytes.data(), bytes.size());
    imaging::Image again;
    if (!imaging::DecodeJpegThumbnail(in, options, again, &source))
        return false;
    switch (source) {
    case imaging::JpegThumbnailSource::Preview:
        photo.served =
            "preview " + std::to_string(quick.Width()) + "x" + std::to_string(quick.Height());
        return true;
    case imaging::JpegThumbnailSource::FewerScans:
        photo.served = "first scans";
        break;
    case imaging::JpegThumbnailSource::WholeFile:
        photo.served = "whole file";
        break;
    }
    return SamePixels(whole, quick);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <rounds> <photo>...\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<Photo> photos;
    for (int i = 2; i < argc; ++i)
        photos.push_back({argv[i], "", "", 0, 0});

    std::printf("each photograph alone, one thread (best of %d), ms:\n", rounds);
    std::printf("  %-44s %-12s %-16s %8s %8s\n", "photograph", "kind", "thumbnail from", "before",
                "after");
    double wholeSum = 0, quickSum = 0;
    bool checked = true;
    for (Photo& photo : photos) {
        const bool ok = Check(photo, rounds);
        checked = checked && ok;
        std::printf("  %-44s %-12s %-16s %8.1f %8.1f%s\n",
                    fs::path(photo.path).filename().string().c_str(), photo.kind.c_str(),
                    photo.served.c_str(), photo.wholeMs, photo.quickMs, ok ? "" : "  CHECK FAILED");
        wholeSum += photo.wholeMs;
        quickSum += photo.quickMs;
    }
    std::printf("  mean %.1f ms before, %.1f ms after (%.2f of before)\n", wholeSum / photos.size(),
                quickSum / photos.size(), quickSum / wholeSum);
    std::fflush(stdout);

    // The list refuses a second file of one name only by asking; give each photograph a name
    // of its own through a folder of links.
    const testsupport::TempFolder linkFolder("rodivivaz_thumbnail_bench");
    std::vector<wxString> paths;
    for (size_t i = 0; i < photos.size(); ++i) {
        const fs::path link = linkFolder.Path() / ("photo" + std::to_string(i) + ".jpg");
        fs::create_symlink(fs::absolute(photos[i].path), link);
        paths.push_back(link.string());
    }

    if (!StartToolkit(argc, argv))
        return 2;
    AppSettings::SetProgramFolder(linkFolder.Path().string());
    CItemList model;
    MainFrame* frame = CreateMainWindow();
    frame->SetModel(&model);
    frame->Show();
    std::unique_ptr<ThumbLoaders> loaders;
    frame->m_startLoader = [&](const std::vector<CItem*>& batch) { loaders->Start(batch); };
    bool done = false;
    frame->Bind(wxEVT_LOAD_THUMB, [&](wxCommandEvent& event) {
        done = done || event.GetInt() == THUMB_DONE;
        event.Skip();
    });

    // The wall time from the drop to the last thumbnail shown, and the process's CPU time over
    // it (the main thread's work included), per photograph; the best of the rounds.
    const auto fill = [&](ThumbDecoding decoding, unsigned workers, double& wallMs, double& cpuMs) {
        wallMs = cpuMs = 1e9;
        for (int round = 0; round < rounds; ++round) {
            model.Clear();
            wxTheApp->ProcessPendingEvents();
            loaders = std::make_unique<ThumbLoaders>(frame, workers, decoding);
            wxString* files = new wxString[paths.size()];
            std::copy(paths.begin(), paths.end(), files);
            wxDropFilesEvent drop(wxEVT_DROP_FILES, int(paths.size()), files);
            done = false;
            const double cpu = CpuSeconds();
            const auto start = Clock::now();
            frame->ProcessWindowEvent(drop);
            while (!done) {
                wxTheApp->ProcessPendingEvents();
                wxTheApp->Yield(true);
                wxMilliSleep(1);
            }
            wxTheApp->ProcessPendingEvents();
            wallMs = std::min(wallMs, Ms(Clock::now() - start) / photos.size());
            cpuMs = std::min(cpuMs, (CpuSeconds() - cpu) * 1000 / photos.size());
            loaders.reset();
        }
    };
    std::printf("through the window (%zu photographs, best of %d), ms a photograph:\n",
                photos.size(), rounds);
    std::printf("  %-8s %-26s %-26s %s\n", "workers", "before: wall (cpu)", "after: wall (cpu)",
                "after/before");
    bool shown = true;
    for (unsigned workers : {1u, 2u}) {
        double wholeWall = 0, wholeCpu = 0, quickWall = 0, quickCpu = 0;
        fill(ThumbDecoding::WholeFile, workers, wholeWall, wholeCpu);
        fill(ThumbDecoding::Quickest, workers, quickWall, quickCpu);
        shown = shown && frame->GetGrid().GetItemCount() == int(photos.size());
        std::printf("  %-8u %8.1f (%5.1f)%12s %8.1f (%5.1f)%12s %.2f\n", workers, wholeWall,
                    wholeCpu, "", quickWall, quickCpu, "", quickWall / wholeWall);
        std::fflush(stdout);
    }
    std::printf("  peak memory %ld MiB\n", PeakKib() / 1024);

    model.Clear();
    wxTheApp->ProcessPendingEvents();
    delete frame;
    AppSettings::DeleteInstance();
    wxEntryCleanup();
    return checked && shown ? 0 : 1;
}
