// SPDX-License-Identifier: GPL-3.0-or-later
// What became of each input, and the --report file that lists it (made as the window's report
// is, core/convert/run_report.h).
#pragma once

#include <string>
#include <vector>

#include "cli/inputs.h"
#include "core/convert/run_report.h"
#include "imaging/status.h"

// Why the report may not be written where it was asked: it is an input of the run or one of
// its outputs (compared by file identity and by resolved spelling); empty when it may.
std::string CheckReportPath(const std::string& report, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs);

// Writes the report: a tab-separated line per input, in input order (path, result, reason,
// output path, milliseconds), replacing the file only once it is whole.
imaging::Status WriteReport(const std::string& path, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs,
                            const std::vector<Outcome>& outcomes);
