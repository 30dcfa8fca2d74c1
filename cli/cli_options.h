// The command line of rodivivaz-cli: what it accepts and how it is read.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "core/convert_params.h"

// What to do with an output file that exists before the run.
enum class Overwrite { Always, Never, Rename };

struct CliOptions {
    // Everything but the text watermark's font and the pre-drawn text, which need the toolkit
    // started first (see m_fontDesc).
    ConvertParams m_params;
    bool m_hasText = false;  // --text given (possibly blank, which means no watermark)
    wxString m_fontDesc;     // --font as given; empty: the toolkit's default control font
    unsigned m_jobs = 1;
    bool m_quiet = false;
    bool m_recursive = false;  // a FILE that is a folder brings every picture in it
    Overwrite m_overwrite = Overwrite::Always;
    bool m_keepDates = false;  // outputs take their source's modification time
    wxString m_reportPath;     // --report: a line per input, tab-separated; empty: none
    std::vector<wxString> m_files;
    std::vector<std::string> m_fileArgs;  // the FILE arguments as typed, for messages
};

enum class CliAction { Convert, Help, Version, BadUsage };

// Reads the arguments (argv[0] is the program), and the list of --files-from (standard input
// for "-"). BadUsage leaves the reason in `error`; the messages for a bad size are the
// window's own. `defaultJobs` is used without --jobs.
CliAction ParseCliArguments(int argc, char** argv, unsigned defaultJobs, CliOptions& options,
                            std::string& error);

// The --help text.
std::string GetCliUsage();
