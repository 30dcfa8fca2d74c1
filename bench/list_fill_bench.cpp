// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the list fills with thumbnails: 200 large photographs dropped on the real window.
// Prints the time until the last thumbnail is shown, the longest and mean time the main thread
// spends on one thumbnail report (also for the first and the last thousand), and the peak
// memory; then how long the main thread takes to remove every other entry of a list that
// long and to clear a full one. Needs an X display (run it under xvfb-run) and photographs:
// bench/fetch-photos.sh <folder> puts them in <folder>/photos.
//
// Usage: list_fill_bench <photo-folder> [count] [workers]
// (workers: the loaders' worker threads; by default one per core, as the window has)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "bench/bench_support.h"
#include "bench/window_bench.h"
#include "core/item_list.h"
#include "core/thumbnail_loader.h"
#include "support/temp_folder.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double MeanMs(std::vector<Clock::duration>::const_iterator from,
              std::vector<Clock::duration>::const_iterator to)
{
    if (from == to)
        return 0;
    Clock::duration sum{};
    for (auto it = from; it != to; ++it)
        sum += *it;
    return Ms(sum) / double(to - from);
}

// Runs a list command as the tool bar would and waits until the window has done everything
// it leads to (the grid's layout, the painting); the main thread's time for it.
Clock::duration TimeTool(MainFrame& frame, int tool)
{
    const auto start = Clock::now();
    wxCommandEvent event(wxEVT_TOOL, tool);
    event.SetEventObject(frame.GetToolBar());
    frame.ProcessWindowEvent(event);
    wxTheApp->ProcessPendingEvents();
    frame.GetGrid().Update();
    return Clock::now() - start;
}

// Fills the list with `count` entries that need no loading (one shared thumbnail).
void FillDirectly(MainFrame& frame, CItemList& model, size_t count)
{
    const wxBitmap thumb(wxImage(100, 80));
    for (size_t i = 0; i < count; ++i) {
        auto* item = new CItem;
        item->m_path = wxString::Format("/pictures/edit%zu.jpg", i);
        item->m_name = wxString::Format("edit%zu.jpg", i);
        item->m_thumb = thumb;
        model.AddItem(item);
    }
    frame.OnListChanged(model.GetItems());
    wxTheApp->ProcessPendingEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <photo-folder> [count] [workers]\n", argv[0]);
        return 2;
    }
    const size_t count = argc > 2 ? std::stoul(argv[2]) : 200;
    const unsigned workers = argc > 3 ? unsigned(std::stoul(argv[3])) : 0;
    std::vector<wxString> photos;
    for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".JPG") &&
            entry.file_size() > 300 * 1024)
            photos.push_back(entry.path().string());
    }
    if (photos.empty()) {
        std::fprintf(stderr, "no photographs under %s (run bench/fetch-photos.sh)\n", argv[1]);
        return 2;
    }
    std::sort(photos.begin(), photos.end());

    // The list refuses a second file of one name only by asking; give each copy its own name
    // through a folder of links.
    const testsupport::TempFolder linkFolder("rodivivaz_list_bench");
    const fs::path& links = linkFolder.Path();
    std::vector<wxString> paths;
    for (size_t i = 0; i < count; ++i) {
        const fs::path link = links / ("photo" + std::to_string(i) + ".jpg");
        fs::create_symlink(photos[i % photos.size()].ToStdString(), link);
        paths.push_back(link.string());
    }

    if (!StartToolkit(argc, argv))
        return 2;
    wxImage::AddHandler(new wxPNGHandler);
    AppSettings::SetProgramFolder(links.string());
    CItemList model;
    MainFrame* frame = CreateMainWindow();
    frame->SetModel(&model);
    frame->Show();
    auto loaders = std::make_unique<ThumbLoaders>(frame, workers);
    frame->m_startLoader = [&](const std::vector<CItem*>& batch) { loaders->Start(batch); };

    // Each report's handling runs from its arrival here (before the window's own handler) to
    // the arrival of the next one, or to the end of the batch of queued events.
    size_t reports = 0;
    bool done = false;
    std::vector<Clock::duration> perReport;
    perReport.reserve(count + 1);
    Clock::time_point handling{};
    bool busy = false;
    const auto finishOne = [&](Clock::time_point now) {
        if (!busy)
            return;
        perReport.push_back(now - handling);
        busy = false;
    };
    Clock::duration firstThumb{};
    Clock::time_point start;
    frame->Bind(wxEVT_LOAD_THUMB, [&](wxCommandEvent& event) {
        const auto now = Clock::now();
        finishOne(now);
        if (reports++ == 0)
            firstThumb = now - start;
        done = event.GetInt() == THUMB_DONE;
        handling = now;
        busy = true;
        event.Skip();  // the window's own handler runs next
    });

    wxString* files = new wxString[paths.size()];
    std::copy(paths.begin(), paths.end(), files);
    wxDropFilesEvent drop(wxEVT_DROP_FILES, int(paths.size()), files);
    start = Clock::now();
    frame->ProcessWindowEvent(drop);
    while (!done) {
        wxTheApp->ProcessPendingEvents();
        finishOne(Clock::now());
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    const auto elapsed = Clock::now() - start;
    const int rows = frame->GetGrid().GetItemCount();

    std::printf("list fill: %zu photographs (%zu distinct files), %u loader workers\n", count,
                photos.size(),
                workers ? workers : std::max(1u, std::thread::hardware_concurrency()));
    std::printf("  rows shown            %d\n", rows);
    std::printf("  first thumbnail after %.0f ms\n", Ms(firstThumb));
    std::printf("  all thumbnails after  %.2f s  (%.1f ms a photograph)\n", Ms(elapsed) / 1000,
                Ms(elapsed) / count);
    const Clock::duration longest = perReport.empty()
                                        ? Clock::duration{}
                                        : *std::max_element(perReport.begin(), perReport.end());
    const size_t part = std::min<size_t>(1000, perReport.size());
    std::printf("  main thread per report: longest %.2f ms, mean %.3f ms\n", Ms(longest),
                MeanMs(perReport.begin(), perReport.end()));
    std::printf("    mean of the first %zu %.3f ms, of the last %zu %.3f ms\n", part,
                MeanMs(perReport.begin(), perReport.begin() + part), part,
                MeanMs(perReport.end() - part, perReport.end()));
    std::printf("  peak memory           %ld MiB\n", PeakKib() / 1024);
    std::fflush(stdout);

    // Editing a list this long: every other entry removed, then a full list cleared.
    model.Clear();
    wxTheApp->ProcessPendingEvents();
    FillDirectly(*frame, model, count);
    for (size_t row = 0; row < count; row += 2)
        frame->GetGrid().SetItemState(long(row), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    const Clock::duration removal = TimeTool(*frame, ID_TOOL_REMOVE);
    const int left = frame->GetGrid().GetItemCount();
    model.Clear();
    FillDirectly(*frame, model, count);
    const Clock::duration clearing = TimeTool(*frame, ID_TOOL_CLEAR);
    std::printf("  remove %zu of %zu     %.1f ms main thread (%d left)\n", (count + 1) / 2, count,
                Ms(removal), left);
    std::printf("  clear %zu             %.1f ms main thread\n", count, Ms(clearing));
    std::fflush(stdout);

    loaders.reset();
    delete frame;
    AppSettings::DeleteInstance();
    wxEntryCleanup();
    return rows == int(count) ? 0 : 1;
}
