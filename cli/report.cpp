// SPDX-License-Identifier: GPL-3.0-or-later
// The --report file: the run's report with the inputs' paths as given.
#include "cli/report.h"

namespace {

// Keeps order and repeats, so index i still matches the caller's outputs and outcomes: RunCli
// lists an input once per output, and 2 inputs with 2 outputs give 4 paths.
std::vector<std::string> PathsOf(const std::vector<Input>& inputs)
{
    std::vector<std::string> paths;
    for (const Input& input : inputs)
        paths.push_back(input.path);
    return paths;
}

}  // namespace

std::string CheckReportPath(const std::string& report, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs)
{
    // The vector of strings selects the overload that takes plain paths, so this call does not
    // recurse.
    return CheckReportPath(report, PathsOf(inputs), outputs);
}

imaging::Status WriteReport(const std::string& path, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs,
                            const std::vector<Outcome>& outcomes)
{
    return WriteReport(path, PathsOf(inputs), outputs, outcomes);
}
