// The command line of rodivivaz-cli: what it accepts and how it is read.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "core/convert_params.h"

struct CliOptions {
    // Everything but the text watermark's font and the pre-drawn text, which need the toolkit
    // started first (see m_fontDesc).
    ConvertParams m_params;
    bool m_hasText = false;  // --text given (possibly blank, which means no watermark)
    wxString m_fontDesc;     // --font as given; empty: the toolkit's default control font
    unsigned m_jobs = 1;
    bool m_quiet = false;
    std::vector<wxString> m_files;
    std::vector<std::string> m_fileArgs;  // the FILE arguments as typed, for messages
};

enum class CliAction { Convert, Help, Version, BadUsage };

// Reads the arguments (argv[0] is the program). BadUsage leaves the reason in `error`; the
// messages for a bad size are the window's own. `defaultJobs` is used without --jobs.
CliAction ParseCliArguments(int argc, char** argv, unsigned defaultJobs, CliOptions& options,
                            std::string& error);

// The --help text.
std::string GetCliUsage();
