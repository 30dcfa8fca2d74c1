// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of rodivivaz-cli: one table of its options, from which both the reading of
// the arguments and the --help text are made.
#pragma once

#include <string>
#include <vector>

#include "core/convert/convert_params.h"
#include "core/convert/output_plan.h"

struct CliOptions {
    ConvertParams m_params;
    unsigned m_jobs = 1;
    // --memory-budget: what the files converted at once may expect to hold together, in MB;
    // -1: a quarter of the machine's memory, 0: no limit.
    long long m_memoryBudgetMb = -1;
    bool m_quiet = false;
    bool m_recursive = false;          // a FILE that is a folder brings every picture in it
    std::string m_reportPath;          // --report: a line per input, tab-separated; empty: none
    std::vector<std::string> m_files;  // the FILE arguments, as typed (file system bytes)
    // The run's second, third, ... outputs (a preset's sections, or the --output-set after the
    // first); m_params is the first output and holds what they share.
    std::vector<ConvertParams> m_moreOutputs;
    std::string m_savePreset;          // --save-preset: the name the options are saved under
    std::vector<std::string> m_notes;  // what a preset's file held that was left out
};

enum class CliAction { Convert, Help, Version, BadUsage, SavePreset, ListPresets };

// One option: its name, the name of its value (empty for a flag), its help text (lines after
// the first are indented under it) and what it does to the options. Every option of the
// command line is one row.
struct CliOptionRow {
    std::string name;
    std::string valueName;
    std::string help;
};

// Every option in the order --help lists them.
const std::vector<CliOptionRow>& GetCliOptionRows();

// Reads the arguments (argv[0] is the program), and the list of --files-from (standard input
// for "-"). BadUsage leaves the reason in `error`; the messages for a bad size are the
// window's own. `defaultJobs` is used without --jobs.
CliAction ParseCliArguments(int argc, char** argv, unsigned defaultJobs, CliOptions& options,
                            std::string& error);

// The --help text, made from the option table.
std::string GetCliUsage();

// Where --preset looks for a NAME and --list-presets lists: the user's presets, then those
// shipped with the program (see GetPresetFolders).
std::vector<std::string> GetCliPresetFolders();
