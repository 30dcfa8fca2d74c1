// How fast the list fills with thumbnails: 200 large photographs dropped on the real window.
// Prints the time until the last thumbnail is shown, the longest and mean time the main thread
// spends on one thumbnail report, and the peak memory. Needs an X display (run it under
// xvfb-run) and photographs: bench/fetch-photos.sh <folder> puts them in <folder>/photos.
//
// Usage: list_fill_bench <photo-folder> [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <sys/resource.h>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include "app/app_settings.h"
#include "core/item_list.h"
#include "core/thumbnail_loader.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

long PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <photo-folder> [count]\n", argv[0]);
        return 2;
    }
    const size_t count = argc > 2 ? std::stoul(argv[2]) : 200;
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
    const fs::path links = fs::temp_directory_path() / "rodivivaz_list_bench";
    fs::remove_all(links);
    fs::create_directories(links);
    std::vector<wxString> paths;
    for (size_t i = 0; i < count; ++i) {
        const fs::path link = links / ("photo" + std::to_string(i) + ".jpg");
        fs::create_symlink(photos[i % photos.size()].ToStdString(), link);
        paths.push_back(link.string());
    }

    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);
    AppSettings::SetProgramFolder(links.string());
    CItemList model;
    auto* frame = new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxCAPTION | wxCLOSE_BOX);
    frame->SetModel(&model);
    frame->Show();

    size_t reports = 0;
    bool done = false;
    frame->Bind(wxEVT_LOAD_THUMB, [&](wxCommandEvent& event) {
        ++reports;
        done = event.GetInt() == THUMB_DONE;
        event.Skip();  // the window's own handler runs next
    });

    wxString* files = new wxString[paths.size()];
    std::copy(paths.begin(), paths.end(), files);
    wxDropFilesEvent drop(wxEVT_DROP_FILES, int(paths.size()), files);
    const auto start = Clock::now();
    frame->ProcessWindowEvent(drop);
    Clock::duration longest{}, total{};
    size_t handled = 0;
    Clock::duration firstThumb{};
    while (!done) {
        const size_t before = reports;
        const auto t = Clock::now();
        static_cast<wxEvtHandler*>(frame)->ProcessPendingEvents();  // one report at a time
        const auto spent = Clock::now() - t;
        if (reports != before) {
            if (handled == 0)
                firstThumb = Clock::now() - start;
            ++handled;
            longest = std::max(longest, spent);
            total += spent;
        } else {
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
    }
    const auto elapsed = Clock::now() - start;
    const int rows = frame->m_listCtrl->GetItemCount();

    std::printf("list fill: %zu photographs (%zu distinct files)\n", count, photos.size());
    std::printf("  rows shown            %d\n", rows);
    std::printf("  first thumbnail after %.0f ms\n", Ms(firstThumb));
    std::printf("  all thumbnails after  %.2f s  (%.1f ms a photograph)\n", Ms(elapsed) / 1000,
                Ms(elapsed) / count);
    std::printf("  main thread per report: longest %.2f ms, mean %.3f ms\n", Ms(longest),
                handled ? Ms(total) / handled : 0.0);
    std::printf("  peak memory           %ld MiB\n", PeakRssMiB());

    delete frame;
    AppSettings::DeleteInstance();
    wxEntryCleanup();
    fs::remove_all(links);
    return rows == int(count) ? 0 : 1;
}
