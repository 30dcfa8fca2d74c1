// rodivivaz-cli: the window's conversion for scripts and servers, several files at once.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include <wx/filename.h>
#include <wx/fontutil.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/settings.h>

#include "cli/cli_options.h"
#include "core/conversion.h"
#include "core/convert_run.h"
#include "core/format_table.h"
#include "core/native_path.h"
#include "core/watermark.h"
#include "imaging/image_io.h"
#include "imaging/safe_file.h"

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

// What the signal thread and the run share: a signal cancels the run under way, or the one
// about to start.
struct RunState {
    std::mutex mutex;
    ConvertRun* run = nullptr;
    bool stopped = false;

    void Stop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        if (run)
            run->Cancel();
    }
    void Attach(ConvertRun* current)
    {
        std::lock_guard<std::mutex> lock(mutex);
        run = current;
        if (run && stopped)
            run->Cancel();
    }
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

// One picture to convert: a FILE, or with --recursive a picture found under a FILE folder.
struct Input {
    wxString path;
    std::string arg;     // as typed or found, for messages and the report
    wxString subfolder;  // where under the output folder its output goes ("" : DIR itself)
    std::string error;   // set when the input could not even be looked at
};

// The FILEs in order; with --recursive a FILE that is a folder gives every picture under it
// (by the extensions the list accepts, in any case), sorted by path, each keeping its place in
// the folder's tree.
std::vector<Input> ExpandInputs(const CliOptions& options)
{
    namespace fs = std::filesystem;
    std::vector<Input> inputs;
    for (size_t i = 0; i < options.m_files.size(); ++i) {
        const wxString& path = options.m_files[i];
        const std::string native = ToNativePath(path);
        std::error_code error;
        if (!options.m_recursive || !fs::is_directory(native, error)) {
            inputs.push_back({path, options.m_fileArgs[i], wxString(), std::string()});
            continue;
        }
        std::vector<fs::path> found;
        for (fs::recursive_directory_iterator
                 it(native, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            const fs::path& file = it->path();
            std::error_code fileError;
            if (it->is_regular_file(fileError) &&
                GetImageType(GetFileExt(FromNativePath(file.filename().c_str()))) !=
                    ImageType::None)
                found.push_back(file);
        }
        if (error) {
            inputs.push_back({path, options.m_fileArgs[i], wxString(),
                              "cannot read the folder: " + error.message()});
            continue;
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) {
            const fs::path relative = file.parent_path().lexically_relative(native);
            inputs.push_back({FromNativePath(file.c_str()), file.string(),
                              relative == "." ? wxString() : FromNativePath(relative.c_str()),
                              std::string()});
        }
    }
    return inputs;
}

// The output path of each input: DIR (and its sub-folder) / its name without the last
// extension . WORD. Outputs of one folder get the list's numbering, 'a.png' and 'a.bmp' to jpg
// giving 'a.jpg' and 'a_1.jpg' as the window names a second 'a.jpg' it is told to rename. An
// input that would be converted onto itself keeps its own name, and the others are numbered
// around it, so 'a.jpg a.png' converted to png beside them give 'a_1.png' and 'a.png' (in
// place).
std::vector<wxString> NameOutputs(const std::vector<Input>& inputs, const ConvertParams& params)
{
    const wxString separator = wxFileName::GetPathSeparator();
    std::vector<wxString> folders, outputs(inputs.size());
    std::set<wxString> taken;
    std::vector<bool> inPlace;
    for (const Input& input : inputs) {
        const wxString folder = input.subfolder.empty()
                                    ? params.m_outputFolder
                                    : params.m_outputFolder + separator + input.subfolder;
        folders.push_back(folder);
        const wxString output =
            folder + separator + GetFileName(input.path) + "." + params.m_format;
        inPlace.push_back(IsSameFile(output, input.path) && taken.insert(output).second);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const wxString base = folders[i] + separator + GetFileName(inputs[i].path);
        outputs[i] = base + "." + params.m_format;
        if (inPlace[i])
            continue;
        for (int n = 1; taken.count(outputs[i]) != 0; ++n)
            outputs[i] = wxString::Format("%s_%d.%s", base, n, params.m_format);
        taken.insert(outputs[i]);
    }
    // No output may replace another input of the run (a.jpg and a.png both converted to png):
    // such an output is numbered like a second file of its name, so nothing is destroyed
    // before it is read and the workers may go in any order.
    std::vector<wxString> sources;
    for (const Input& input : inputs)
        sources.push_back(input.path);
    return PlanOutputPaths(sources, outputs);
}

// --overwrite never and rename, for outputs that exist before the run: the reason an input is
// skipped (empty: it is converted), and renamed outputs numbered beside the existing file.
std::vector<std::string> ApplyOverwrite(Overwrite policy, std::vector<wxString>& outputs)
{
    std::vector<std::string> skip(outputs.size());
    if (policy == Overwrite::Always)
        return skip;
    std::set<wxString> taken(outputs.begin(), outputs.end());
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!wxFileExists(outputs[i]) && !wxDirExists(outputs[i]))
            continue;
        if (policy == Overwrite::Never) {
            skip[i] = "'" + ToNativePath(outputs[i]) + "' exists";
            continue;
        }
        const wxString ext = GetFileExt(outputs[i]);
        const wxString base = outputs[i].Left(outputs[i].length() - ext.length() - 1);
        wxString candidate;
        for (int n = 1;; ++n) {
            candidate = wxString::Format("%s_%d.%s", base, n, ext);
            if (!taken.count(candidate) && !wxFileExists(candidate) && !wxDirExists(candidate))
                break;
        }
        taken.insert(candidate);
        outputs[i] = candidate;
    }
    return skip;
}

// What became of one input.
struct Outcome {
    enum Result { NotConverted, Converted, Failed, Skipped } result = NotConverted;
    std::string reason;
    double milliseconds = 0;
};

const char* ResultWord(Outcome::Result result)
{
    switch (result) {
    case Outcome::Converted:
        return "converted";
    case Outcome::Failed:
        return "failed";
    case Outcome::Skipped:
        return "skipped";
    default:
        return "not converted";
    }
}

// Gives `output` the modification (and access) time of `source`.
imaging::Status CopyDates(const wxString& source, const wxString& output)
{
    struct stat st {};
    const std::string from = ToNativePath(source), to = ToNativePath(output);
    if (::stat(from.c_str(), &st) != 0)
        return imaging::Status::Fail(imaging::ErrorCode::Io,
                                     "cannot read the date of '" + from + "': " + strerror(errno));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        return imaging::Status::Fail(imaging::ErrorCode::Io,
                                     "converted, but the date of '" + to +
                                         "' cannot be set: " + strerror(errno));
    return imaging::Status::Ok();
}

// Converts the inputs with `jobs` workers (largest first) and reports on stderr in input
// order, so the messages are the same whatever the number of workers. Once the run is
// cancelled no file is started, the files being written are abandoned whole and nothing more is
// reported. Fills `outcomes`; returns the number of failures.
size_t ConvertInputs(const std::vector<Input>& inputs, const std::vector<wxString>& outputs,
                     const std::vector<std::string>& skip, const CliOptions& options,
                     RunState& state, std::vector<Outcome>& outcomes)
{
    const size_t count = inputs.size();
    const bool showProgress = !options.m_quiet && ::isatty(STDERR_FILENO);
    outcomes.assign(count, Outcome());
    std::vector<RunEntry> entries;
    std::vector<size_t> inputOf;  // the input of each entry of the run
    for (size_t i = 0; i < count; ++i) {
        if (!inputs[i].error.empty()) {
            outcomes[i] = {Outcome::Failed, inputs[i].error, 0};
        } else if (!skip[i].empty()) {
            outcomes[i] = {Outcome::Skipped, skip[i], 0};
        } else {
            entries.push_back({inputs[i].path, outputs[i]});
            inputOf.push_back(i);
        }
    }

    size_t failures = 0;
    size_t told = 0;  // inputs whose line (if any) is out
    size_t shown = 0;
    auto tellUpTo = [&](size_t end, size_t done) {
        for (; told < end; ++told) {
            const Outcome& outcome = outcomes[told];
            if (outcome.result == Outcome::Converted)
                continue;
            if (outcome.result == Outcome::Failed)
                ++failures;
            std::fprintf(stderr, "%s%s: %s%s\n", showProgress ? "\r\033[K" : "",
                         OneLine(inputs[told].arg).c_str(),
                         outcome.result == Outcome::Skipped ? "skipped: " : "",
                         OneLine(outcome.reason).c_str());
            if (showProgress)
                std::fprintf(stderr, "%zu of %zu converted", done, count);
        }
    };

    ConvertRun run(options.m_params, entries, options.m_jobs);
    state.Attach(&run);
    run.Start();
    for (;;) {
        const size_t done = count - entries.size() + run.FinishedCount();
        if (showProgress && done != shown) {
            shown = done;
            std::fprintf(stderr, "\r\033[K%zu of %zu converted", done, count);
        }
        const bool goesOn = run.DeliverReady([&](size_t index, const EntryResult& result) {
            const size_t input = inputOf[index];
            imaging::Status status = result.status;
            if (status && options.m_keepDates)
                status = CopyDates(inputs[input].path, outputs[input]);
            outcomes[input] = {status ? Outcome::Converted : Outcome::Failed, status.Message(),
                               result.milliseconds};
            // Failures are told once all before them are.
            tellUpTo(input + 1, done);
        });
        if (!goesOn)
            break;
        run.WaitForResults();
    }
    if (!run.IsCancelled())
        tellUpTo(count, count);
    state.Attach(nullptr);
    if (showProgress)
        std::fprintf(stderr, "\n");
    return failures;
}

// The --report file: a tab-separated line per input, in input order.
bool WriteReport(const wxString& path, const std::vector<Input>& inputs,
                 const std::vector<wxString>& outputs, const std::vector<Outcome>& outcomes)
{
    std::string text;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Outcome outcome = i < outcomes.size() ? outcomes[i] : Outcome();
        char milliseconds[32];
        std::snprintf(milliseconds, sizeof milliseconds, "%.0f", outcome.milliseconds);
        text += OneLine(inputs[i].arg) + "\t" + ResultWord(outcome.result) + "\t" +
                OneLine(outcome.reason) + "\t" +
                (i < outputs.size() ? OneLine(ToNativePath(outputs[i])) : std::string()) + "\t" +
                milliseconds + "\n";
    }
    const imaging::Status s =
        imaging::ReplaceFile(ToNativePath(path), "report", [&](imaging::ByteWriter& out) {
            if (!out.Write(text.data(), text.size()))
                return imaging::Status::Fail(imaging::ErrorCode::Io,
                                             "report: cannot write" +
                                                 imaging::WriteFailureText(out));
            return imaging::Status::Ok();
        });
    if (!s)
        std::fprintf(stderr, "%s: %s\n", kProgram, OneLine(s.Message()).c_str());
    return static_cast<bool>(s);
}

int Run(CliOptions& options)
{
    // Alive for the rest of the process, as is the thread that waits for the signals.
    static auto* const signals = new StopSignals;
    static auto* const runState = new RunState;
    RunState& state = *runState;
    signals->Start([&state] { state.Stop(); });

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
        auto overlay = std::make_shared<imaging::Image>();
        if (imaging::Status s = imaging::LoadFile(ToNativePath(params.m_watermark),
                                                  imaging::ImageType::None, {}, *overlay);
            !s)
            return BadUsage("the watermark image cannot be used, so nothing was converted: " +
                            s.Message());
        params.m_watermarkImage = std::move(overlay);  // decoded once for every picture
    }

    const std::vector<Input> inputs = ExpandInputs(options);
    std::vector<wxString> outputs = NameOutputs(inputs, params);
    std::vector<std::string> skip = ApplyOverwrite(options.m_overwrite, outputs);
    // The sub-folders of --recursive, made before any worker starts.
    std::set<wxString> made;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const wxString folder = wxFileName(outputs[i]).GetPath();
        if (inputs[i].subfolder.empty() || !made.insert(folder).second || wxDirExists(folder))
            continue;
        if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            made.erase(folder);
    }
    // The first use of the file-name conversion sets up its state; let that happen here rather
    // than in two workers at once.
    for (const wxString& output : outputs)
        (void)ToNativePath(output);
    std::vector<Outcome> outcomes;
    const size_t failures = ConvertInputs(inputs, outputs, skip, options, state, outcomes);
    const bool reportWritten = options.m_reportPath.empty() ||
                               WriteReport(options.m_reportPath, inputs, outputs, outcomes);
    params.m_font = wxNullFont;  // before the toolkit goes
    if (const int signal = signals->Signal(); signal != 0) {
        std::fprintf(stderr, "%s: stopped by %s; files not written are left as they were\n",
                     kProgram, signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + signal;
    }
    return failures == 0 && reportWritten ? 0 : 1;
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
