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
#include "core/convert/preset_file.h"
#include "imaging/format_registry.h"

const char* const kProgram = "rodivivaz-cli";

int BadUsage(const std::string& why)
{
    std::fprintf(Messages(), "%s: %s\nTry '%s --help'.\n", kProgram, OneLine(why).c_str(),
                 kProgram);
    return 2;
}

namespace {

// Names output `output` of a made picture of input `input` at commit (see
// ConvertRun::m_nameAtCommit).
using NameAtCommit =
    std::function<PlannedOutput(size_t input, size_t output, const PictureFacts& facts)>;

// Converts the inputs with the options' workers (largest first) and reports on stderr in input
// order, so the messages are the same whatever the number of workers. Once the run is
// cancelled no file is started, the files being written are abandoned whole and nothing more
// is reported. `plan` and `outcomes` hold each input's outputs one after the other (input i's
// output o at i * outputs + o). Fills `outcomes`; returns the number of failed outputs.
size_t ConvertInputs(const std::vector<Input>& inputs, const std::vector<PlannedOutput>& plan,
                     const CliOptions& options, std::vector<PreparedRun> prepared,
                     StopSignals& signals, const NameAtCommit& nameAtCommit,
                     std::vector<Outcome>& outcomes)
{
    const size_t count = inputs.size();
    const size_t outputs = prepared.size();
    const bool showProgress = !options.m_quiet && MessagesToTerminal();
    outcomes.assign(count * outputs, Outcome());
    std::vector<RunEntry> entries;
    std::vector<size_t> inputOf;  // the input of each entry of the run
    for (size_t i = 0; i < count; ++i) {
        if (!inputs[i].error.empty()) {
            for (size_t o = 0; o < outputs; ++o)
                outcomes[i * outputs + o] = {Outcome::Failed, inputs[i].error, 0, std::string()};
            continue;
        }
        RunEntry entry{inputs[i].path, plan[i * outputs].path, plan[i * outputs].skipReason};
        bool any = entry.skip.empty();
        for (size_t o = 1; o < outputs; ++o) {
            const PlannedOutput& more = plan[i * outputs + o];
            entry.more.push_back({more.path, more.skipReason});
            any = any || more.skipReason.empty();
        }
        if (!any) {
            for (size_t o = 0; o < outputs; ++o)
                outcomes[i * outputs + o] = {Outcome::Skipped, plan[i * outputs + o].skipReason, 0,
                                             std::string()};
            continue;
        }
        entries.push_back(std::move(entry));
        inputOf.push_back(i);
    }
    const size_t toConvert = entries.size();

    size_t failures = 0;
    size_t told = 0;  // inputs whose lines (if any) are out
    size_t shown = 0;
    auto tellUpTo = [&](size_t end, size_t done) {
        for (; told < end; ++told) {
            for (size_t o = 0; o < outputs; ++o) {
                const Outcome& outcome = outcomes[told * outputs + o];
                if (outcome.result == Outcome::Converted && outcome.reason.empty())
                    continue;
                if (outcome.result == Outcome::Failed)
                    ++failures;
                const std::string which =
                    outputs > 1 ? "output " + std::to_string(o + 1) + ": " : std::string();
                std::fprintf(Messages(), "%s%s: %s%s%s\n", showProgress ? "\r\033[K" : "",
                             OneLine(inputs[told].path).c_str(), which.c_str(),
                             outcome.result == Outcome::Skipped ? "skipped: " : "",
                             OneLine(outcome.reason).c_str());
                if (showProgress)
                    std::fprintf(Messages(), "%zu of %zu converted", done, count);
            }
        }
    };

    ConvertRun run(std::move(prepared), std::move(entries), options.m_jobs);
    if (options.m_memoryBudgetMb >= 0)
        run.m_memoryBudget = uint64_t(options.m_memoryBudgetMb) << 20;
    if (nameAtCommit)
        run.m_nameAtCommit = [&](size_t index, size_t output, const PictureFacts& facts) {
            return nameAtCommit(inputOf[index], output, facts);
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
            for (size_t o = 0; o < outputs; ++o)
                outcomes[input * outputs + o] = OutcomeOf(o == 0 ? result : result.more[o - 1]);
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
    if (showProgress && outputs > 1 && !run.IsCancelled()) {
        // The progress line gives way to what was written of every output.
        size_t written = 0;
        for (const Outcome& outcome : outcomes)
            written += outcome.result == Outcome::Converted;
        std::fprintf(Messages(), "\r\033[K%s\n", GetOutputsLine(count, written).c_str());
    } else if (showProgress) {
        // The last results may have come in after the line was last drawn.
        std::fprintf(Messages(), "\r\033[K%zu of %zu converted\n",
                     count - toConvert + run.FinishedCount(), count);
    }
    return failures;
}

// The sub-folders of --recursive under the output folders, made before any worker starts.
void MakeSubfolders(const std::vector<Input>& inputs, const std::vector<PlannedOutput>& plan,
                    size_t outputs)
{
    std::set<std::string> made;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].subfolder.empty() || !inputs[i].error.empty())
            continue;
        for (size_t o = 0; o < outputs; ++o) {
            const std::string folder =
                std::filesystem::path(plan[i * outputs + o].path).parent_path().string();
            if (!made.insert(folder).second)
                continue;
            std::error_code error;
            std::filesystem::create_directories(folder, error);  // a failure fails the entry
        }
    }
}

}  // namespace

int RunCli(const CliOptions& options, StopSignals& signals)
{
    const ConvertParams& params = options.m_params;
    std::vector<ConvertParams> all = {params};
    all.insert(all.end(), options.m_moreOutputs.begin(), options.m_moreOutputs.end());
    const size_t outputs = all.size();
    const std::string& folder = params.m_outputFolder;
    for (const ConvertParams& output : all) {
        std::error_code error;
        const std::string& where = output.m_outputFolder;
        if (!std::filesystem::is_directory(where, error))
            return BadUsage(
                "output folder '" + where + "' " +
                (std::filesystem::exists(where, error) ? "is not a folder" : "does not exist"));
    }

    // The text drawn and the watermark image decoded once here; the workers only read them.
    std::vector<PreparedRun> prepared(outputs);
    for (size_t o = 0; o < outputs; ++o) {
        if (imaging::Status s = PrepareRun(all[o], prepared[o]); !s) {
            // The window goes on without an unusable watermark; a script that asked for one
            // gets no file without it.
            return BadUsage(all[o].m_textWatermark
                                ? s.Message()
                                : "the watermark image cannot be used, so nothing was "
                                  "converted: " +
                                      s.Message());
        }
    }

    const std::vector<Input> inputs =
        ExpandInputs(options.m_files, options.m_recursive, folder, &signals.Stopped());
    // Each input's outputs, or, for a name that needs the picture's size or date, where they
    // are staged until the name is made at commit, in input order.
    const auto folderOf = [&](const Input& input, const ConvertParams& output) {
        return input.subfolder.empty() ? output.m_outputFolder
                                       : output.m_outputFolder + "/" + input.subfolder;
    };
    std::vector<NamedEntry> named;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        NamedEntry entry{input.path, std::string(), NameFields()};
        if (input.error.empty()) {
            entry.folder = folderOf(input, all[0]);
            for (size_t o = 1; o < outputs; ++o)
                entry.moreFolders.push_back(folderOf(input, all[o]));
        }
        entry.fields.name = BaseName(input.path);
        entry.fields.number = i + 1;
        entry.fields.format = GetFormatWord(params);
        named.push_back(std::move(entry));
    }
    RunNames names(std::move(named), all, &signals.Stopped());
    std::vector<PlannedOutput> plan;
    for (size_t i = 0; i < names.Plan().size(); ++i)
        for (size_t o = 0; o < outputs; ++o)
            plan.push_back(names.PlanOf(i, o));
    std::vector<std::string> outputPaths;
    for (const PlannedOutput& output : plan)
        outputPaths.push_back(output.path);
    // The report has a line for each output of each input.
    std::vector<Input> reportInputs;
    for (const Input& input : inputs)
        reportInputs.insert(reportInputs.end(), outputs, input);
    if (!options.m_reportPath.empty()) {
        if (const std::string why = CheckReportPath(options.m_reportPath, inputs, outputPaths);
            !why.empty())
            return BadUsage(why + "; nothing was converted");
    }

    MakeSubfolders(inputs, plan, outputs);
    std::vector<Outcome> outcomes;
    NameAtCommit nameAtCommit;
    if (names.NamesAtCommit())
        nameAtCommit = [&](size_t input, size_t output, const PictureFacts& facts) {
            return names.NameAtCommit(input, facts, output);
        };
    const size_t failures =
        ConvertInputs(inputs, plan, options, std::move(prepared), signals, nameAtCommit, outcomes);
    for (size_t i = 0; i < outcomes.size() && i < outputPaths.size(); ++i)
        if (!outcomes[i].output.empty())
            outputPaths[i] = outcomes[i].output;
    bool reportWritten = true;
    if (!options.m_reportPath.empty()) {
        if (imaging::Status s =
                WriteReport(options.m_reportPath, reportInputs, outputPaths, outcomes);
            !s) {
            std::fprintf(Messages(), "%s: %s\n", kProgram, OneLine(s.Message()).c_str());
            reportWritten = false;
        }
    }
    if (const int signal = signals.Signal(); signal != 0)
        return ReportStop(kProgram, signal);
    return failures == 0 && reportWritten ? 0 : 1;
}

void TellNotes(const CliOptions& options)
{
    if (options.m_quiet)
        return;
    for (const std::string& note : options.m_notes)
        std::fprintf(Messages(), "%s: note: %s\n", kProgram, OneLine(note).c_str());
}

int SavePresetCommand(const CliOptions& options)
{
    const std::string folder = GetUserPresetFolder();
    if (folder.empty())
        return BadUsage("no configuration folder to save the preset in (HOME is not set)");
    Preset preset;
    preset.outputs.push_back(options.m_params);
    preset.outputs.insert(preset.outputs.end(), options.m_moreOutputs.begin(),
                          options.m_moreOutputs.end());
    const std::string path = PresetPath(folder, options.m_savePreset);
    if (imaging::Status s = SavePresetFile(path, preset); !s) {
        std::fprintf(Messages(), "%s: %s\n", kProgram, OneLine(s.Message()).c_str());
        return 1;
    }
    if (!options.m_quiet)
        std::fprintf(Messages(), "%s: saved preset '%s' as %s\n", kProgram,
                     OneLine(options.m_savePreset).c_str(), OneLine(path).c_str());
    return 0;
}

int ListPresetsCommand()
{
    std::set<std::string> listed;
    for (const std::string& folder : GetCliPresetFolders())
        for (const std::string& name : ListPresets(folder))
            listed.insert(name);
    for (const std::string& name : listed)
        std::printf("%s\n", name.c_str());
    return 0;
}
