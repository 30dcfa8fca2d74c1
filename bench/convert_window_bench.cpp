// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the window converts: photographs put in the real window's list and converted with the
// start button (factor 0.5 to JPEG) on a given number of workers. Prints the time, the
// throughput, the peak memory of the run against N x (source + output pixels) x 1.3 for the
// largest photograph, and leaves the outputs in <out-folder> for comparing two runs.
// Needs an X display (run it under xvfb-run); bench/convert_window_bench.sh runs 1 and 2
// workers and compares their files.
//
// Usage: convert_window_bench <photo-folder> <out-folder> <workers> [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "bench/bench_support.h"
#include "bench/window_bench.h"
#include "core/item_list.h"
#include "support/temp_folder.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Answers the confirmation and the closing box with OK, and counts them.
class AnswerOk : public wxModalDialogHook {
public:
    AnswerOk() { Register(); }
    int answered = 0;

protected:
    int Enter(wxDialog*) override
    {
        ++answered;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Width and height from a JPEG's frame header; 0 x 0 when none is found.
std::pair<uint32_t, uint32_t> JpegSize(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    for (size_t i = 2; i + 9 < b.size();) {
        if (b[i] != 0xFF) {
            ++i;
            continue;
        }
        const unsigned marker = b[i + 1];
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {uint32_t(b[i + 7]) << 8 | b[i + 8], uint32_t(b[i + 5]) << 8 | b[i + 6]};
        i += 2 + length;
    }
    return {0, 0};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <photo-folder> <out-folder> <workers> [count]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[2];
    const unsigned workers = unsigned(std::stoul(argv[3]));
    const size_t count = argc > 4 ? std::stoul(argv[4]) : 40;
    std::vector<fs::path> photos;
    for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".JPG") &&
            entry.file_size() > 300 * 1024)
            photos.push_back(entry.path());
    }
    if (photos.empty()) {
        std::fprintf(stderr, "no photographs under %s (run bench/fetch-photos.sh)\n", argv[1]);
        return 2;
    }
    std::sort(photos.begin(), photos.end());
    fs::remove_all(out);
    fs::create_directories(out);

    if (!StartToolkit(argc, argv))
        return 2;
    // A program folder of its own (the settings file goes there), with the build's tool pictures.
    const testsupport::TempFolder programFolder("rodivivaz_convert_bench");
    const fs::path& program = programFolder.Path();
    const fs::path skins = fs::path(AppSettings::GetExecutableFolder().ToStdString()) / "skins";
    if (fs::exists(skins))
        fs::create_directory_symlink(skins, program / "skins");
    AppSettings::SetProgramFolder(program.string());
    CItemList model;
    MainFrame* frame = CreateMainWindow();
    frame->SetModel(&model);
    frame->Show();
    frame->m_convertWorkers = workers;
    frame->m_holdFailure = [] {};
    SettingsTexts settings = frame->GetSettings().GetTexts();
    settings.outputFolder = out.string();
    settings.format = "jpg";
    settings.factor = "0.5";
    frame->GetSettings().SetTexts(settings);

    // Entries straight into the list, as finished thumbnails would put them; each its own name.
    uint64_t largestPixels = 0;
    std::vector<CItem*> items;
    for (size_t i = 0; i < count; ++i) {
        const fs::path& photo = photos[i % photos.size()];
        auto* item = new CItem;
        item->m_path = photo.string();
        item->m_name = "photo" + std::to_string(i) + ".jpg";
        item->m_thumb = wxBitmap(100, 80, 24);
        model.AddItem(item);
        items.push_back(item);
        const auto [w, h] = JpegSize(photo);
        largestPixels = std::max<uint64_t>(largestPixels, uint64_t(w) * h);
    }
    frame->OnListChanged(items);
    wxTheApp->ProcessPendingEvents();

    AnswerOk answers;
    const long baseKib = PeakKib();
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    wxCommandEvent click(wxEVT_BUTTON, ID_START);
    frame->ProcessWindowEvent(click);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    const long peakKib = PeakKib();

    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out))
        written += entry.path().extension() == ".jpg";
    // Each worker holds one source picture (RGB) and its half-size output; 1.3 for the rest.
    const double boundMib =
        workers * double(largestPixels) * 3 * (1 + 0.25) * 1.3 / (1024.0 * 1024.0);
    std::printf(
        "window conversion: %zu photographs (%zu distinct), factor 0.5 to jpg, %u worker%s\n",
        count, std::min(count, photos.size()), workers, workers == 1 ? "" : "s");
    std::printf("  written               %zu of %zu (boxes answered: %d)\n", written, count,
                answers.answered);
    std::printf("  time                  %.2f s  (%.2f photographs/s, CPU %.1f s)\n", seconds,
                count / seconds, cpu);
    std::printf(
        "  peak memory           %.0f MiB (%.0f MiB before the run; run's share %.0f MiB)\n",
        peakKib / 1024.0, baseKib / 1024.0, (peakKib - baseKib) / 1024.0);
    std::printf("  bound N x (source + output) x 1.3 for the largest (%.1f MP): %.0f MiB\n",
                largestPixels / 1e6, boundMib);
    std::fflush(stdout);

    delete frame;
    AppSettings::DeleteInstance();
    wxEntryCleanup();
    return written == count ? 0 : 1;
}
