// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's run: inputs, output plan, workers, progress, report.
#include "cli/cli_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "cli/inputs.h"
#include "cli/messages.h"
#include "cli/one_line.h"
#include "cli/report.h"
#include "cli/stop_signals.h"
#include "core/convert/convert_run.h"
#include "core/convert/output_plan.h"
#include "imaging/format_registry.h"

const char* const kProgram = "rodivivaz-cli";

int BadUsage(const std::string& why)
{
    std::fprintf(Messages(), "%s: %s\nTry '%s --help'.\n", kProgram, OneLine(why).c_str(),
                 kProgram);
    return 2;
}

namespace {

// Names a made picture of input `input` at commit (see ConvertRun::m_nameAtCommit).
using NameAtCommit = std::function<PlannedOutput(size_t input, const PictureFacts& facts)>;

// Converts the inputs with the options' workers (largest first) and reports on stderr in input
// order, so the messages are the same whatever the number of workers. Once the run is
// cancelled no file is started, the files being written are abandoned whole and nothing more
// is reported. Fills `outcomes`; returns the number of failures.
size_t ConvertInputs(const std::vector<Input>& inputs, const std::vector<PlannedOutput>& plan,
                     const CliOptions& options, PreparedRun prepared, StopSignals& signals,
                     const NameAtCommit& nameAtCommit, std::vector<Outcome>& outcomes)
{
    const size_t count = inputs.size();
    const bool showProgress = !options.m_quiet && MessagesToTerminal();
    outcomes.assign(count, Outcome());
    std::vector<RunEntry> entries;
    std::vector<size_t> inputOf;  // the input of each entry of the run
    for (size_t i = 0; i < count; ++i) {
        if (!inputs[i].error.empty())
            outcomes[i] = {Outcome::Failed, inputs[i].error, 0, std::string()};
        else if (!plan[i].skipReason.empty())
            outcomes[i] = {Outcome::Skipped, plan[i].skipReason, 0, std::string()};
        else {
            entries.push_back({inputs[i].path, plan[i].path, std::string()});
            inputOf.push_back(i);
        }
    }
    const size_t toConvert = entries.size();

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
            std::fprintf(Messages(), "%s%s: %s%s\n", showProgress ? "\r\033[K" : "",
                         OneLine(inputs[told].path).c_str(),
                         outcome.result == Outcome::Skipped ? "skipped: " : "",
                         OneLine(outcome.reason).c_str());
            if (showProgress)
                std::fprintf(Messages(), "%zu of %zu converted", done, count);
        }
    };

    ConvertRun run(std::move(prepared), std::move(entries), options.m_jobs);
    if (nameAtCommit)
        run.m_nameAtCommit = [&](size_t index, const PictureFacts& facts) {
            return nameAtCommit(inputOf[index], facts);
        };
    signals.Attach(&run);
    run.Start();
    for (;;) {
        const size_t done = count - toConvert + run.FinishedCount();
        if (showProgress && done != shown) {
            shown = done;
            std::fprintf(Messages(), "\r\033[K%zu of %zu converted", done, count);
        }
        const bool goesOn = run.DeliverReady([&](size_t index, const EntryResult& result) {
            const size_t input = inputOf[index];
            outcomes[input] = OutcomeOf(result);
            // Failures are told once all before them are.
            tellUpTo(input + 1, done);
        });
        if (!goesOn)
            break;
        run.WaitForResults();
    }
    if (!run.IsCancelled())
        tellUpTo(count, count);
    signals.Attach(nullptr);
    if (showProgress)
        std::fprintf(Messages(), "\n");
    return failures;
}

// The sub-folders of --recursive under the output folder, made before any worker starts.
void MakeSubfolders(const std::vector<Input>& inputs, const std::vector<PlannedOutput>& plan)
{
    std::set<std::string> made;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].subfolder.empty() || !inputs[i].error.empty())
            continue;
        const std::string folder = std::filesystem::path(plan[i].path).parent_path().string();
        if (!made.insert(folder).second)
            continue;
        std::error_code error;
        std::filesystem::create_directories(folder, error);  // a failure fails the entry
    }
}

}  // namespace

int RunCli(const CliOptions& options, StopSignals& signals)
{
    const ConvertParams& params = options.m_params;
    const std::string& folder = params.m_outputFolder;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return BadUsage(
            "output folder '" + folder + "' " +
            (std::filesystem::exists(folder, error) ? "is not a folder" : "does not exist"));

    // The text drawn and the watermark image decoded once here; the workers only read them.
    PreparedRun prepared;
    if (imaging::Status s = PrepareRun(params, prepared); !s) {
        // The window goes on without an unusable watermark; a script that asked for one gets
        // no file without it.
        return BadUsage(params.m_textWatermark
                            ? s.Message()
                            : "the watermark image cannot be used, so nothing was converted: " +
                                  s.Message());
    }

    const std::vector<Input> inputs =
        ExpandInputs(options.m_files, options.m_recursive, folder, &signals.Stopped());
    // Each input's output, or, for a name that needs the picture's size or date, where it is
    // staged until the name is made at commit, in input order.
    std::vector<NamedEntry> named;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        NamedEntry entry{input.path, std::string(), NameFields()};
        if (input.error.empty())
            entry.folder = input.subfolder.empty() ? folder : folder + "/" + input.subfolder;
        entry.fields.name = BaseName(input.path);
        entry.fields.number = i + 1;
        entry.fields.format = GetFormatWord(params);
        named.push_back(std::move(entry));
    }
    RunNames names(std::move(named), params, &signals.Stopped());
    const std::vector<PlannedOutput> plan = names.Plan();
    std::vector<std::string> outputs;
    for (const PlannedOutput& output : plan)
        outputs.push_back(output.path);
    if (!options.m_reportPath.empty()) {
        if (const std::string why = CheckReportPath(options.m_reportPath, inputs, outputs);
            !why.empty())
            return BadUsage(why + "; nothing was converted");
    }

    MakeSubfolders(inputs, plan);
    std::vector<Outcome> outcomes;
    NameAtCommit nameAtCommit;
    if (names.NamesAtCommit())
        nameAtCommit = [&](size_t input, const PictureFacts& facts) {
            return names.NameAtCommit(input, facts);
        };
    const size_t failures =
        ConvertInputs(inputs, plan, options, std::move(prepared), signals, nameAtCommit, outcomes);
    for (size_t i = 0; i < outcomes.size() && i < outputs.size(); ++i)
        if (!outcomes[i].output.empty())
            outputs[i] = outcomes[i].output;
    bool reportWritten = true;
    if (!options.m_reportPath.empty()) {
        if (imaging::Status s = WriteReport(options.m_reportPath, inputs, outputs, outcomes); !s) {
            std::fprintf(Messages(), "%s: %s\n", kProgram, OneLine(s.Message()).c_str());
            reportWritten = false;
        }
    }
    if (const int signal = signals.Signal(); signal != 0)
        return ReportStop(kProgram, signal);
    return failures == 0 && reportWritten ? 0 : 1;
}
