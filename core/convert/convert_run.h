// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion run over many pictures: what they share worked out once, the pictures
// converted on worker threads (largest first), each result committed and reported on the main
// thread in list order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/convert/band_pipeline.h"
#include "core/convert/in_order.h"
#include "core/convert/output_plan.h"
#include "core/convert/picture_pipeline.h"
#include "imaging/safe_file.h"
#include "imaging/status.h"

// One more file made of a picture: where it is written, or why it is not.
struct RunOutput {
    std::string output;
    std::string skip;
};

// One picture of a run: the file read and the file written (file system bytes). An entry with
// a skip reason is not converted: it is reported at its turn, skipped for that reason. A run
// with several outputs gives each entry the files of its second, third, ... output in `more`
// (a skipped one is not made); the picture is decoded once for all of them.
struct RunEntry {
    std::string source;
    std::string output;
    std::string skip;
    std::vector<RunOutput> more = {};
};

// One entry of a run as its name is made: the file it reads, the folder its output goes to
// (empty: the entry is not planned), and the fields of its name; the width, height and date
// come from the made picture. A run with several outputs names the second, third, ... in
// `moreFolders` (empty: that output is not planned; missing: `folder`).
struct NamedEntry {
    std::string source;
    std::string folder;
    NameFields fields;
    std::vector<std::string> moreFolders = {};
};

// The output names of a run by the settings' template and existing-file choice, for the window
// and the command line alike: planned at once when the template needs nothing of the pictures,
// else each as its picture is committed, in list order (see ConvertRun::m_nameAtCommit).
// With several outputs (each its own template, format and folder; the existing-file choice is
// the first's) every output of every entry is planned, in entry order and output order within
// an entry, by one plan: two outputs of an entry that would have one path get a number.
class RunNames {
public:
    RunNames(std::vector<NamedEntry> entries, const ConvertParams& params,
             const std::atomic<bool>* stop = nullptr, OverwriteQuestion ask = {});
    RunNames(std::vector<NamedEntry> entries, const std::vector<ConvertParams>& outputs,
             const std::atomic<bool>* stop = nullptr, OverwriteQuestion ask = {});
    // Each entry's first output: final, or, while names come at commit, where its picture is
    // staged.
    const std::vector<PlannedOutput>& Plan() const { return m_plan; }
    // Output `output` (0: the first) of entry `index`.
    const PlannedOutput& PlanOf(size_t index, size_t output) const
    {
        return output == 0 ? m_plan[index] : m_more[index][output - 1];
    }
    size_t OutputCount() const { return m_outputs.size(); }
    bool NamesAtCommit() const { return m_planner != nullptr; }
    // Names output `output` of entry `index`'s made picture and keeps the name in the plan.
    // Main thread; each entry's outputs in order.
    PlannedOutput NameAtCommit(size_t index, const PictureFacts& facts, size_t output = 0);

private:
    std::string FolderOf(size_t index, size_t output) const;

    std::vector<NamedEntry> m_entries;
    std::vector<NameTemplate> m_outputs;             // each output's template
    std::vector<std::string> m_words;                // each output's format word
    std::vector<std::vector<PlannedOutput>> m_more;  // entry by entry: its second, ... outputs
    std::vector<PlannedOutput> m_plan;
    std::unique_ptr<OutputPlanner> m_planner;
};

// What became of one entry, as reported.
struct EntryResult {
    imaging::Status status;   // true: the output was written (or the entry skipped)
    double milliseconds = 0;  // the worker's time on it (on all its outputs)
    std::string output;       // the file written: the entry's output, or the one named at commit
    std::string skipped;      // set when the name made at commit was not to be written: why
    PictureFacts facts;       // of the picture made
    // A run with several outputs: the results of the entry's second, third, ... output, each
    // failing or skipped on its own.
    std::vector<EntryResult> more;
};

// A run is made, started and then fed on the main thread: DeliverReady commits and reports the
// results that are due (and gives the outputs their sources' dates when the settings say so). The
// workers hold at most one picture each in memory (with several outputs, its decode and the
// output being made); a finished picture waits as a temporary file beside its output until every
// earlier entry has been reported, and only then replaces the output. So a run cancelled after
// entry i has been reported writes nothing after entry i, and outputs shared by two entries end
// up holding the later one.
class ConvertRun {
public:
    // Main thread: keeps what the pictures share (made by PrepareRun) and the entries.
    // `workers`: threads to use, at least 1. `wake`, when given, is called on a worker each time
    // a result becomes due (the window posts itself an event); it must not call back into the
    // run.
    ConvertRun(PreparedRun prepared, std::vector<RunEntry> entries, unsigned workers,
               std::function<void()> wake = {});
    // A run with several outputs: `outputs[0]` makes each entry's output, the others its
    // `more` files, in order; each source is decoded once for all of them.
    ConvertRun(std::vector<PreparedRun> outputs, std::vector<RunEntry> entries, unsigned workers,
               std::function<void()> wake = {});
    // Cancels the run, waits for its workers and removes the temporary files never committed.
    ~ConvertRun();
    ConvertRun(const ConvertRun&) = delete;
    ConvertRun& operator=(const ConvertRun&) = delete;

    // Starts the workers; the entries go out largest source file first. Without a thread to be
    // had, the pictures are converted here, one after the other.
    void Start();
    // Main thread: commits each due result's file and calls report(index, result) for it, in
    // list order. A report may Cancel the run: the results after it are then discarded
    // unreported. Returns true while results are still to come.
    bool DeliverReady(const std::function<void(size_t index, const EntryResult&)>& report);
    // Blocks until a result is due, or the run is over or cancelled.
    void WaitForResults();
    // Any thread: no entry is started any more, encodings under way give up at their next
    // write, and results not reported yet are discarded with their files.
    void Cancel();
    bool IsCancelled() const { return m_cancel.load(); }
    // Entries the workers have finished, reported or not (for a progress count).
    size_t FinishedCount() const { return m_finished.load(); }
    size_t Size() const { return m_jobs.size(); }
    // The expected memory of the entries started and not finished (see m_memoryBudget).
    uint64_t MemoryInFlight();

    // Called on the worker just before it converts entry `index`. Tests hold entries back
    // with it to make later ones finish first. Set before Start.
    std::function<void(size_t index)> m_beforeEntry;
    // When set, names each made picture on the main thread, in list order, just before it is
    // committed (templates that need its size or date): the entry's output then only says the
    // folder. A plan with a skip reason leaves the picture unwritten. `output` is 0 for the
    // first output, 1 for the first of `more`, ... Set before Start.
    std::function<PlannedOutput(size_t index, size_t output, const PictureFacts& facts)>
        m_nameAtCommit;
    // How the workers decode a source (LoadPicture); tests count the decodes with it. Set
    // before Start.
    std::function<imaging::Status(const std::string& source, imaging::Image& image,
                                  const std::atomic<bool>* cancel)>
        m_load;
    // The memory the entries in flight may together expect to hold, in bytes (0: no limit). An
    // entry starts, in the run's order, once its expected memory fits beside that of the
    // entries in flight; one that does not fit even alone starts when nothing else is in
    // flight. Set before Start.
    uint64_t m_memoryBudget = DefaultMemoryBudget();
    // What an entry is expected to hold (ExpectedMemory of its source for the first output);
    // tests give their own. Set before Start.
    std::function<uint64_t(size_t index)> m_expectedMemory;

private:
    struct Done {
        EntryResult result;
        std::vector<imaging::StagedFile> staged;  // each output's, in order
    };

    void Work();
    // Converts the entry at `index`, then frees the `bytes` it was admitted with.
    void Convert(size_t index, uint64_t bytes);
    // Waits until the entry at `position` of m_order may start with `bytes` expected; false
    // when the run is cancelled meanwhile.
    bool Admit(size_t position, uint64_t bytes);
    void Release(uint64_t bytes);

    // Commits output `output` of a delivered entry into `result`.
    void CommitOutput(size_t index, size_t output, imaging::StagedFile& staged,
                      EntryResult& result);

    const std::vector<PreparedRun> m_prepared;  // each output's; read by every worker
    const std::vector<RunEntry> m_jobs;
    std::vector<size_t> m_order;  // entry indices, largest source first
    unsigned m_workerCount;
    std::function<void()> m_wake;

    std::atomic<size_t> m_nextJob{0};  // position in m_order of the next entry to start
    std::atomic<bool> m_cancel{false};
    std::atomic<size_t> m_finished{0};
    InOrder<Done> m_results;
    std::mutex m_mutex;  // guards m_due
    std::condition_variable m_changed;
    std::deque<std::pair<size_t, Done>> m_due;  // released in order, not yet delivered
    size_t m_delivered = 0;                     // main thread only
    std::vector<std::thread> m_threads;
    std::mutex m_budgetMutex;  // guards the two below
    std::condition_variable m_budgetChanged;
    size_t m_admitNext = 0;   // position in m_order of the next entry to start
    uint64_t m_inFlight = 0;  // the expected memory of the entries started and not finished
};
