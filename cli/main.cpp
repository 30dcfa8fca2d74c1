// rodivivaz-cli: the window's conversion for scripts and servers, several files at once.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
#include "core/conversion.h"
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

// A message as one line: control characters (a newline in a file name) are written as
// escapes, so every failure stays one line of the report.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            line += "\\n";
        else if (c == '\t')
            line += "\\t";
        else if (c == '\r')
            line += "\\r";
        else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else
            line += c;
    }
    return line;
}

int BadUsage(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, OneLine(why).c_str(), kProgram);
    return 2;
}

// SIGINT and SIGTERM end the run in order: no new file is started, the files being written
// stop at their next write and their temporary files are removed, then the program exits with
// 128 + the signal's number. The signals are blocked in every thread and taken by one thread
// of their own, so nothing is done inside a signal handler.
class StopSignals {
public:
    // Blocks the signals for this thread and every thread started after it; call first.
    static void Block()
    {
        sigset_t set = Set();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }

    // Starts the thread that waits for them; `onStop` runs on it once a signal came.
    void Start(std::function<void()> onStop)
    {
        m_onStop = std::move(onStop);
        std::thread([this] {
            const sigset_t set = Set();
            int signal = 0;
            while (sigwait(&set, &signal) != 0) {
            }
            m_signal = signal;
            m_onStop();
        }).detach();  // it waits for the process's whole life; nothing joins it
    }

    // The signal that stopped the run; 0 while none came.
    int Signal() const { return m_signal; }

private:
    static sigset_t Set()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        return set;
    }

    std::function<void()> m_onStop;
    std::atomic<int> m_signal{0};
};

// What the workers and the report loop share.
struct RunState {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> cancel{false};
};

// True when both paths name one existing file.
bool IsSameFile(const wxString& a, const wxString& b)
{
    struct stat first {
    }, second{};
    return ::stat(ToNativePath(a).c_str(), &first) == 0 &&
           ::stat(ToNativePath(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// One entry per FILE. The list's naming rule keeps two outputs of one name apart: the entry is
// named as its output file, so 'a.png' and 'a.bmp' converted to jpg become 'a.jpg' and
// 'a_1.jpg' exactly as the window names a second 'a.jpg' it is told to rename. A FILE that
// would be converted onto itself keeps its own name, and the others are numbered around it,
// so 'a.jpg a.png' converted to png beside them give 'a_1.png' and 'a.png' (in place).
void FillList(const CliOptions& options, CItemList& list)
{
    const ConvertParams& params = options.m_params;
    std::set<wxString> inPlaceNames;
    std::vector<bool> inPlace;
    for (const wxString& path : options.m_files) {
        CItem probe;
        probe.m_path = path;
        probe.m_name = GetFileName(path) + "." + params.m_format;
        inPlace.push_back(IsSameFile(probe.GetOutputPath(params), path) &&
                          inPlaceNames.insert(probe.m_name).second);
    }
    for (size_t i = 0; i < options.m_files.size(); ++i) {
        const wxString& path = options.m_files[i];
        auto* item = new CItem;
        item->m_path = path;
        const wxString base = GetFileName(path);
        item->m_name = base + "." + params.m_format;
        for (int n = 1; !inPlace[i] &&
                        (list.FindByName(item->m_name) || inPlaceNames.count(item->m_name) != 0);
             ++n)
            item->m_name = wxString::Format("%s_%d.%s", base, n, params.m_format);
        list.AddItem(item);
        // The first use of the file-name conversion sets up its state; let that happen here
        // rather than in two workers at once.
        (void)ToNativePath(item->GetOutputPath(params));
    }
}

// The output path of each entry. No output may replace another FILE of the run (a.jpg and
// a.png both converted to png): such an entry is numbered like a second file of its name, so
// nothing is destroyed before it is read and the workers may go in any order.
std::vector<wxString> OutputPaths(const std::vector<CItem*>& items, const ConvertParams& params)
{
    std::vector<wxString> sources, outputs;
    for (const CItem* item : items) {
        sources.push_back(item->m_path);
        outputs.push_back(item->GetOutputPath(params));
    }
    return PlanOutputPaths(sources, outputs);
}

// Converts the entries with `jobs` workers and reports on stderr in input order, so the messages
// are the same whatever the number of workers. Once `state.cancel` is set no file is started
// and the files being written are abandoned whole. Returns the number of failures.
size_t ConvertInParallel(const std::vector<CItem*>& items, const CliOptions& options,
                         RunState& state)
{
    const size_t count = items.size();
    const bool showProgress = !options.m_quiet && ::isatty(STDERR_FILENO);
    const std::vector<wxString> outputs = OutputPaths(items, options.m_params);
    std::vector<std::optional<imaging::Status>> results(count);
    std::mutex& mutex = state.mutex;
    std::condition_variable& finished = state.changed;
    size_t done = 0;
    std::atomic<size_t> next{0};

    auto work = [&] {
        for (size_t i = next++; i < count && !state.cancel; i = next++) {
            imaging::Status status =
                ConvertEntryTo(*items[i], options.m_params, outputs[i], &state.cancel);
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
    while (reported < count && !state.cancel) {
        // Every finished file moves the count on; failures are told once all before them are.
        finished.wait(lock, [&] { return done != shown || state.cancel; });
        shown = done;
        if (showProgress)
            std::fprintf(stderr, "\r\033[K%zu of %zu converted", done, count);
        for (; reported < count && results[reported]; ++reported) {
            const imaging::Status& status = *results[reported];
            if (status)
                continue;
            ++failures;
            std::fprintf(stderr, "%s%s: %s\n", showProgress ? "\r\033[K" : "",
                         OneLine(options.m_fileArgs[reported]).c_str(),
                         OneLine(status.Message()).c_str());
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
    // Alive for the rest of the process, as is the thread that waits for the signals.
    static auto* const signals = new StopSignals;
    static auto* const runState = new RunState;
    RunState& state = *runState;
    signals->Start([&state] {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.cancel = true;
        state.changed.notify_all();
    });

    ConvertParams& params = options.m_params;
    const std::string folder = ToNativePath(params.m_outputFolder);
    if (!wxDirExists(params.m_outputFolder))
        return BadUsage(
            "output folder '" + folder + "' " +
            (wxFileExists(params.m_outputFolder) ? "is not a folder" : "does not exist"));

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
        // The window skips an unusable watermark silently; a script that asked for one gets
        // no file without it.
        imaging::Image overlay;
        if (imaging::Status s = imaging::LoadFile(ToNativePath(params.m_watermark),
                                                  imaging::ImageType::None, {}, overlay);
            !s)
            return BadUsage("the watermark image cannot be used, so nothing was converted: " +
                            s.Message());
    }

    size_t failures = 0;
    {
        CItemList list;
        FillList(options, list);
        failures = ConvertInParallel(list.GetItems(), options, state);
    }
    params.m_font = wxNullFont;  // before the toolkit goes
    if (const int signal = signals->Signal(); signal != 0) {
        std::fprintf(stderr, "%s: stopped by %s; files not written are left as they were\n",
                     kProgram, signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + signal;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    StopSignals::Block();
    // Past a file size limit a write fails with "File too large" and the file is abandoned,
    // instead of the process being killed with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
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
