// What became of each input, and the --report file that lists it.
#pragma once

#include <string>
#include <vector>

#include "cli/inputs.h"
#include "imaging/status.h"

struct Outcome {
    enum Result { NotConverted, Converted, Failed, Skipped } result = NotConverted;
    std::string reason;
    double milliseconds = 0;
    std::string output;  // the file written, when it was named only as it was made
};

// The result's word in the report: "converted", "failed", "skipped", "not converted".
const char* ResultWord(Outcome::Result result);

// Why the report may not be written where it was asked: it is an input of the run or one of
// its outputs (compared by file identity and by resolved spelling); empty when it may.
std::string CheckReportPath(const std::string& report, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs);

// Writes the report: a tab-separated line per input, in input order (path, result, reason,
// output path, milliseconds), replacing the file only once it is whole.
imaging::Status WriteReport(const std::string& path, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs,
                            const std::vector<Outcome>& outcomes);
