// rodivivaz-cli: the window's conversion for scripts and servers, several files at once.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/fontutil.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/settings.h>

#include "cli/cli_options.h"
#include "core/format_table.h"
#include "core/item.h"
#include "core/item_list.h"
#include "core/native_path.h"
#include "core/watermark.h"
#include "imaging/image_io.h"

#ifndef RODIVIVAZ_VERSION
#define RODIVIVAZ_VERSION "2.1"
#endif

namespace {

const char* const kProgram = "rodivivaz-cli";

// File names are bytes; the toolkit's strings are text. Bytes that are not UTF-8 get private
// code points and come back as the same bytes, so any name given on the command line opens.
// Set before the arguments are read, and again after GTK has chosen its own converter.
void KeepFileNameBytes()
{
    static wxMBConvUTF8 byteExact(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &byteExact;
}

class CliApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// The toolkit, started as little as the run needs: drawing a text takes the whole GUI toolkit
// and a display; everything else only the base library.
class Toolkit {
public:
    ~Toolkit()
    {
        if (m_gui)
            wxEntryCleanup();
    }

    bool StartConsole()
    {
        m_console = std::make_unique<wxInitializer>();
        return m_console->IsOk();
    }

    static bool HasDisplay()
    {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return (display && *display) || (wayland && *wayland);
    }

    bool StartGui(const char* program)
    {
        m_argv[0] = const_cast<char*>(program);
        m_argc = 1;
        wxApp::SetInstance(new CliApp);
        if (!wxEntryStart(m_argc, m_argv))
            return false;
        m_gui = true;
        KeepFileNameBytes();
        // Toolkit warnings go to stderr, never into a message box.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }

private:
    std::unique_ptr<wxInitializer> m_console;
    bool m_gui = false;
    int m_argc = 0;
    char* m_argv[2] = {nullptr, nullptr};
};

// GTK's default font when no desktop settings name one (so also under a bare X server).
const char* const kFallbackFont = "Sans 10";

// A font from a description like "DejaVu Sans Bold 24"; false when it names no font. Needs no
// display.
bool ReadFont(const wxString& desc, wxFont& font)
{
    wxNativeFontInfo info;
    if (!info.FromUserString(desc))
        return false;
    font = wxFont(info);
    return font.IsOk();
}

int BadUsage(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, why.c_str(), kProgram);
    return 2;
}

// One entry per FILE. The list's naming rule keeps two outputs of one name apart: the entry is
// named as its output file, so 'a.png' and 'a.bmp' converted to jpg become 'a.jpg' and
// 'a_1.jpg' exactly as the window names a second 'a.jpg' it is told to rename.
void FillList(const CliOptions& options, CItemList& list)
{
    for (const wxString& path : options.m_files) {
        auto* item = new CItem;
        item->m_path = path;
        item->m_name = GetFileName(path) + "." + options.m_params.m_format;
        list.MakeUniqueName(item->m_name);
        list.AddItem(item);
        // The first use of the file-name conversion sets up its state; let that happen here
        // rather than in two workers at once.
        (void)ToNativePath(item->GetOutputPath(options.m_params));
    }
}

// True when some entry's output would replace another entry's source (a.png and a.jpg both
// converted to jpg in their own folder). Such a run must go in list order, as the window runs
// it, or its result would depend on which worker comes first.
bool OutputsOverwriteOtherSources(const std::vector<CItem*>& items, const ConvertParams& params)
{
    auto canonical = [](const wxString& path) {
        std::error_code error;  // a path that cannot be resolved matches nothing
        return std::filesystem::weakly_canonical(ToNativePath(path), error);
    };
    std::map<std::filesystem::path, size_t> sources;
    for (size_t i = 0; i < items.size(); ++i)
        sources.emplace(canonical(items[i]->m_path), i);
    sources.erase(std::filesystem::path());
    for (size_t i = 0; i < items.size(); ++i) {
        const auto found = sources.find(canonical(items[i]->GetOutputPath(params)));
        if (found != sources.end() && found->second != i)
            return true;
    }
    return false;
}

// Converts the entries with `jobs` workers and reports on stderr in input order, so the messages
// are the same whatever the number of workers. Returns the number of failures.
size_t ConvertInParallel(const std::vector<CItem*>& items, const CliOptions& options)
{
    const size_t count = items.size();
    const bool showProgress = !options.m_quiet && ::isatty(STDERR_FILENO);
    std::vector<std::optional<imaging::Status>> results(count);
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;
    std::atomic<size_t> next{0};

    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            imaging::Status status = items[i]->ConvertWithStatus(options.m_params);
            std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(status);
            ++done;
            finished.notify_one();
        }
    };
    std::vector<std::thread> workers;
    const size_t jobs = std::min<size_t>(options.m_jobs, count);
    for (size_t w = 0; w < jobs; ++w)
        workers.emplace_back(work);

    size_t failures = 0;
    size_t reported = 0;
    size_t shown = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (reported < count) {
        // Every finished file moves the count on; failures are told once all before them are.
        finished.wait(lock, [&] { return done != shown; });
        shown = done;
        if (showProgress)
            std::fprintf(stderr, "\r\033[K%zu of %zu converted", done, count);
        for (; reported < count && results[reported]; ++reported) {
            const imaging::Status& status = *results[reported];
            if (status)
                continue;
            ++failures;
            std::fprintf(stderr, "%s%s: %s\n", showProgress ? "\r\033[K" : "",
                         options.m_fileArgs[reported].c_str(), status.Message().c_str());
            if (showProgress)
                std::fprintf(stderr, "%zu of %zu converted", done, count);
        }
    }
    lock.unlock();
    for (std::thread& worker : workers)
        worker.join();
    if (showProgress)
        std::fprintf(stderr, "\n");
    return failures;
}

int Run(CliOptions& options)
{
    ConvertParams& params = options.m_params;
    if (!wxDirExists(params.m_outputFolder))
        return BadUsage("output folder '" + ToNativePath(params.m_outputFolder) +
                        "' does not exist");

    Toolkit toolkit;
    const bool drawText = params.m_textWatermark && !params.m_watermark.empty();
    if (drawText && Toolkit::HasDisplay()) {
        // The window's own way of drawing the text: a device context on the display.
        if (!toolkit.StartGui(kProgram))
            return BadUsage("the display cannot be opened to draw the text; nothing was "
                            "converted (without DISPLAY the text is drawn without one)");
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        if (!options.m_fontDesc.empty() && !ReadFont(options.m_fontDesc, font))
            return BadUsage("font '" + ToNativePath(options.m_fontDesc) + "' is not understood");
        params.m_font = font;
        // Drawn once here on the main thread; the workers only blend it.
        params.m_textMask = std::make_shared<TextMask>(RenderTextMask(params.m_watermark, font));
    } else {
        if (!toolkit.StartConsole()) {
            std::fprintf(stderr, "%s: cannot start the toolkit\n", kProgram);
            return 1;
        }
        if (drawText) {
            // No display: the same pixels through the toolkit's vector graphics, and the font
            // GTK itself falls back to when no desktop names one.
            wxFont font;
            const wxString desc =
                options.m_fontDesc.empty() ? wxString(kFallbackFont) : options.m_fontDesc;
            if (!ReadFont(desc, font))
                return BadUsage("font '" + ToNativePath(desc) + "' is not understood");
            params.m_font = font;
            params.m_textMask =
                std::make_shared<TextMask>(RenderTextMaskWithoutDisplay(params.m_watermark, font));
        }
    }
    if (!params.m_textWatermark && !params.m_watermark.empty()) {
        // The window skips an unusable watermark silently; a script deserves a word about it.
        imaging::Image overlay;
        if (imaging::Status s = imaging::LoadFile(ToNativePath(params.m_watermark),
                                                  imaging::ImageType::None, {}, overlay);
            !s)
            std::fprintf(stderr, "%s: warning: the watermark is left out: %s\n", kProgram,
                         s.Message().c_str());
    }

    size_t failures = 0;
    {
        CItemList list;
        FillList(options, list);
        if (OutputsOverwriteOtherSources(list.GetItems(), params))
            options.m_jobs = 1;
        failures = ConvertInParallel(list.GetItems(), options);
    }
    params.m_font = wxNullFont;  // before the toolkit goes
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepFileNameBytes();
    const unsigned cores = std::thread::hardware_concurrency();
    CliOptions options;
    std::string error;
    switch (ParseCliArguments(argc, argv, cores ? cores : 1, options, error)) {
    case CliAction::Help:
        std::fputs(GetCliUsage().c_str(), stdout);
        return 0;
    case CliAction::Version:
        std::printf("%s %s\n", kProgram, RODIVIVAZ_VERSION);
        return 0;
    case CliAction::BadUsage:
        return BadUsage(error);
    case CliAction::Convert:
        break;
    }
    return Run(options);
}
