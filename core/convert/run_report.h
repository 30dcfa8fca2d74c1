// SPDX-License-Identifier: GPL-3.0-or-later
// What became of each entry of a run, and the report that lists it: the command line's
// --report file, and the window's "Save report".
#pragma once

#include <string>
#include <vector>

#include "imaging/status.h"

struct EntryResult;

struct Outcome {
    enum Result { NotConverted, Converted, Failed, Skipped } result = NotConverted;
    std::string reason;
    double milliseconds = 0;
    std::string output;  // the file written, when it was named only as it was made
};

// The result's word in the report: "converted", "failed", "skipped", "not converted".
const char* ResultWord(Outcome::Result result);

// The closing line of a run that writes several files of each picture: "12 pictures, 36 files
// written" ("1 picture, 1 file written").
std::string GetOutputsLine(size_t pictures, size_t filesWritten);

// What a reported result of a run says: converted, failed with its reason, or skipped and why.
Outcome OutcomeOf(const EntryResult& result);

// Why the report may not be written where it was asked: it is a source of the run or one of
// its outputs (compared by file identity and by resolved spelling); empty when it may. The
// message names the source as an input.
std::string CheckReportPath(const std::string& report, const std::vector<std::string>& sources,
                            const std::vector<std::string>& outputs);

// The report's text: a tab-separated line per source, in order (path, result, reason, output
// path, milliseconds), control characters escaped; a source without an outcome was not
// converted.
std::string MakeReport(const std::vector<std::string>& sources,
                       const std::vector<std::string>& outputs,
                       const std::vector<Outcome>& outcomes);

// Writes MakeReport's text to `path`, replacing the file only once it is whole.
imaging::Status WriteReport(const std::string& path, const std::vector<std::string>& sources,
                            const std::vector<std::string>& outputs,
                            const std::vector<Outcome>& outcomes);
