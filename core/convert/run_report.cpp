// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a run.
#include "core/convert/run_report.h"

#include <cstdio>

#include "core/convert/convert_run.h"
#include "core/convert/one_line.h"
#include "core/convert/output_plan.h"
#include "imaging/safe_file.h"

// Turns the results of a run into a tab-separated report and writes it. OutcomeOf reduces an
// entry's result to an Outcome, and MakeReport pairs sources, outputs and outcomes by index, so
// the three lists must share one order. WriteReport does not call CheckReportPath: a caller has to
// ask it first.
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

std::string GetOutputsLine(size_t pictures, size_t filesWritten)
{
    return std::to_string(pictures) + (pictures == 1 ? " picture, " : " pictures, ") +
           std::to_string(filesWritten) + (filesWritten == 1 ? " file" : " files") + " written";
}

Outcome OutcomeOf(const EntryResult& result)
{
    // Tested before the status, so an entry with a skip reason is reported as skipped whatever its
    // status says.
    if (!result.skipped.empty())
        return {Outcome::Skipped, result.skipped, result.milliseconds, result.output};
    // A converted entry's reason is what its decoder noted of it, if anything.
    return {result.status ? Outcome::Converted : Outcome::Failed,
            result.status ? result.facts.note : result.status.Message(), result.milliseconds,
            result.output};
}

std::string CheckReportPath(const std::string& report, const std::vector<std::string>& sources,
                            const std::vector<std::string>& outputs)
{
    const std::optional<FileId> reportId = IdentifyFile(report);
    // Two empty identities compare equal, so without this test a report and a source that both
    // have none would count as one file.
    if (reportId) {
        for (const std::string& source : sources)
            if (IdentifyFile(source) == reportId)
                return "the report '" + report + "' would replace the input '" + source + "'";
    }
    // The resolved spelling also catches an output that has no identity to compare, such as one
    // not written yet.
    const std::string resolved = CanonicalPath(report);
    for (const std::string& output : outputs) {
        if (output.empty())
            continue;
        if (CanonicalPath(output) == resolved || (reportId && IdentifyFile(output) == reportId))
            return "the report '" + report + "' would replace the output '" + output + "'";
    }
    return std::string();
}

std::string MakeReport(const std::vector<std::string>& sources,
                       const std::vector<std::string>& outputs,
                       const std::vector<Outcome>& outcomes)
{
    std::string text;
    for (size_t i = 0; i < sources.size(); ++i) {
        // `outcomes` and `outputs` may be shorter than `sources`: a missing outcome reads "not
        // converted" with 0 milliseconds, a missing output leaves its field empty.
        const Outcome outcome = i < outcomes.size() ? outcomes[i] : Outcome();
        char milliseconds[32];
        // Rounded to whole milliseconds: 1234.6 is written as "1235".
        std::snprintf(milliseconds, sizeof milliseconds, "%.0f", outcome.milliseconds);
        // Paths and reasons pass through OneLine because a tab or line break inside one would
        // shift the fields or split the line.
        text += OneLine(sources[i]) + "\t" + ResultWord(outcome.result) + "\t" +
                OneLine(outcome.reason) + "\t" +
                (i < outputs.size() ? OneLine(outputs[i]) : std::string()) + "\t" + milliseconds +
                "\n";
    }
    return text;
}

imaging::Status WriteReport(const std::string& path, const std::vector<std::string>& sources,
                            const std::vector<std::string>& outputs,
                            const std::vector<Outcome>& outcomes)
{
    const std::string text = MakeReport(sources, outputs, outcomes);
    return imaging::ReplaceFile(path, "report", [&](imaging::ByteWriter& out) {
        if (!out.Write(text.data(), text.size()))
            return imaging::Status::Fail(imaging::ErrorCode::Io,
                                         "report: cannot write" + imaging::WriteFailureText(out));
        return imaging::Status::Ok();
    });
}
