// The --report file.
#include "cli/report.h"

#include <cstdio>

#include "cli/one_line.h"
#include "core/convert/output_plan.h"
#include "imaging/safe_file.h"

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

std::string CheckReportPath(const std::string& report, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs)
{
    const std::optional<FileId> reportId = IdentifyFile(report);
    if (reportId) {
        for (const Input& input : inputs)
            if (IdentifyFile(input.path) == reportId)
                return "the report '" + report + "' would replace the input '" + input.path + "'";
    }
    const std::string resolved = CanonicalPath(report);
    for (const std::string& output : outputs) {
        if (output.empty())
            continue;
        if (CanonicalPath(output) == resolved || (reportId && IdentifyFile(output) == reportId))
            return "the report '" + report + "' would replace the output '" + output + "'";
    }
    return std::string();
}

imaging::Status WriteReport(const std::string& path, const std::vector<Input>& inputs,
                            const std::vector<std::string>& outputs,
                            const std::vector<Outcome>& outcomes)
{
    std::string text;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Outcome outcome = i < outcomes.size() ? outcomes[i] : Outcome();
        char milliseconds[32];
        std::snprintf(milliseconds, sizeof milliseconds, "%.0f", outcome.milliseconds);
        text += OneLine(inputs[i].path) + "\t" + ResultWord(outcome.result) + "\t" +
                OneLine(outcome.reason) + "\t" +
                (i < outputs.size() ? OneLine(outputs[i]) : std::string()) + "\t" + milliseconds +
                "\n";
    }
    return imaging::ReplaceFile(path, "report", [&](imaging::ByteWriter& out) {
        if (!out.Write(text.data(), text.size()))
            return imaging::Status::Fail(imaging::ErrorCode::Io,
                                         "report: cannot write" + imaging::WriteFailureText(out));
        return imaging::Status::Ok();
    });
}
