// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion run: workers, ordered results, commits on the main thread.
#include "core/convert/convert_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

// Names the output files of a run, converts its pictures on worker threads and puts the finished
// files in place on the thread that calls DeliverReady. RunNames lays every output of every entry
// out in one flat plan, or leaves the names to NameAtCommit. Workers take positions of m_order,
// pass Admit, stage files in Convert and hand them to m_results, which feeds m_due in list order;
// DeliverReady empties that queue through CommitOutput. m_mutex guards the queue and m_budgetMutex
// the admission counters; the two are not held together.
RunNames::RunNames(std::vector<NamedEntry> entries, const ConvertParams& params,
                   const std::atomic<bool>* stop, OverwriteQuestion ask)
    : RunNames(std::move(entries), std::vector<ConvertParams>{params}, stop, std::move(ask))
{
}

RunNames::RunNames(std::vector<NamedEntry> entries, const std::vector<ConvertParams>& outputs,
                   const std::atomic<bool>* stop, OverwriteQuestion ask)
    : m_entries(std::move(entries))
{
    for (const ConvertParams& output : outputs) {
        m_outputs.push_back(output.m_names);
        m_words.emplace_back(GetFormatWord(output));
    }
    // Without settings there is still one output, with an empty template and format word, so
    // `count` is at least 1 in the index sums below.
    if (m_outputs.empty()) {
        m_outputs.emplace_back();
        m_words.emplace_back();
    }
    const size_t count = m_outputs.size();
    const Overwrite policy = outputs.empty() ? Overwrite::Always : outputs[0].m_overwrite;
    // One template that needs the picture puts off the names of all outputs, since they share one
    // plan and must be numbered against each other in order.
    const bool later = std::any_of(m_outputs.begin(), m_outputs.end(),
                                   [](const NameTemplate& names) { return names.NeedsPicture(); });
    // Every output of every entry is one place in a single plan: entry by entry, output by
    // output.
    std::vector<PlanEntry> wanted;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        for (size_t o = 0; o < count; ++o) {
            // With several outputs each one's own format word replaces the entry's; a single
            // output keeps a format the entry already carries.
            NameFields fields = m_entries[i].fields;
            if (count > 1 || fields.format.empty())
                fields.format = m_words[o];
            const std::string folder = FolderOf(i, o);
            // A name made at commit is staged under the source's own name in its folder.
            wanted.push_back(
                {m_entries[i].source,
                 folder.empty()
                     ? std::string()
                     : OutputPathFor(folder, later ? NameTemplate() : m_outputs[o], fields)});
        }
    }
    std::vector<PlannedOutput> flat;
    if (!later) {
        flat = PlanOutputs(wanted, policy, stop, ask);
    } else {
        // The planner gets one source per place, in the same order as `wanted`, because
        // NameAtCommit later finds its place by that index. Until then the plan holds only staging
        // paths without skip reasons.
        std::vector<std::string> sources;
        for (const PlanEntry& entry : wanted) {
            flat.push_back({entry.output, false, std::string()});
            sources.push_back(entry.source);
        }
        m_planner = std::make_unique<OutputPlanner>(sources, policy, stop, std::move(ask));
    }
    if (count == 1) {
        m_plan = std::move(flat);
        m_more.resize(m_plan.size());
        return;
    }
    // A plan stopped early keeps the entries planned whole.
    for (size_t i = 0; (i + 1) * count <= flat.size(); ++i) {
        // Entry i owns places i * count to (i + 1) * count - 1. With 3 outputs and 7 places
        // planned, entries 0 and 1 are kept and the seventh place is dropped.
        m_plan.push_back(flat[i * count]);
        m_more.emplace_back(flat.begin() + i * count + 1, flat.begin() + (i + 1) * count);
    }
}

std::string RunNames::FolderOf(size_t index, size_t output) const
{
    const NamedEntry& entry = m_entries[index];
    // With one extra folder, output 1 takes it and output 2 falls back to the entry's own. An
    // extra folder that is present but empty is returned as it is, which leaves that output
    // unplanned.
    return output == 0 || output > entry.moreFolders.size() ? entry.folder
                                                            : entry.moreFolders[output - 1];
}

// Valid only while NamesAtCommit() is true, as m_planner is null otherwise. The place is numbered
// as in the constructor: with 2 outputs, output 1 of entry 3 is place 7.
PlannedOutput RunNames::NameAtCommit(size_t index, const PictureFacts& facts, size_t output)
{
    NameFields made = m_entries[index].fields;
    made.width = facts.width;
    made.height = facts.height;
    made.date = facts.date;
    if (m_outputs.size() > 1 || made.format.empty())
        made.format = m_words[output];
    const PlannedOutput planned =
        m_planner->Plan(index * m_outputs.size() + output,
                        OutputPathFor(FolderOf(index, output), m_outputs[output], made));
    (output == 0 ? m_plan[index] : m_more[index][output - 1]) = planned;
    return planned;
}

namespace {

// Builds the vector by moving; an initializer list would copy the prepared run.
std::vector<PreparedRun> OneOutput(PreparedRun prepared)
{
    std::vector<PreparedRun> outputs;
    outputs.push_back(std::move(prepared));
    return outputs;
}

}  // namespace

ConvertRun::ConvertRun(PreparedRun prepared, std::vector<RunEntry> entries, unsigned workers,
                       std::function<void()> wake)
    : ConvertRun(OneOutput(std::move(prepared)), std::move(entries), workers, std::move(wake))
{
}

// An empty `outputs` becomes one default PreparedRun, because Work reads m_prepared[0] and Convert
// sizes `more` as count - 1, which would wrap around at zero.
ConvertRun::ConvertRun(std::vector<PreparedRun> outputs, std::vector<RunEntry> entries,
                       unsigned workers, std::function<void()> wake)
    : m_prepared(outputs.empty() ? std::vector<PreparedRun>(1) : std::move(outputs)),
      m_jobs(std::move(entries)), m_workerCount(std::max(1u, workers)), m_wake(std::move(wake)),
      m_results(m_jobs.size())
{
    std::vector<uintmax_t> sizes;
    for (const RunEntry& entry : m_jobs) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(entry.source, error);
        // A source whose size can't be read counts as 0 and goes last; its error shows when it is
        // converted.
        sizes.push_back(error ? 0 : size);
    }
    // The largest pictures first, so that the last worker does not finish a big one alone.
    m_order.resize(m_jobs.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    // The stable sort keeps list order among equal sizes: sizes 5, 20, 5 give the order 1, 0, 2.
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
}

// The threads use the members, so they are joined before any member is destroyed. Cancel comes
// first, or the joins would wait for the whole run.
ConvertRun::~ConvertRun()
{
    Cancel();
    for (std::thread& thread : m_threads)
        thread.join();
}

void ConvertRun::Start()
{
    const size_t workers = std::min<size_t>(m_workerCount, m_jobs.size());
    for (size_t w = 0; w < workers; ++w) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The threads already started carry on alone; they share m_nextJob, so no entry is
            // tied to a thread that was not created.
            break;
        }
    }
    if (m_threads.empty())
        Work();  // no thread to be had: the results wait for DeliverReady all the same
}

void ConvertRun::Work()
{
    // The atomic increment gives each position to exactly one worker. That worker must then ask
    // for admission, since later positions wait for this one.
    for (size_t next = m_nextJob++; next < m_order.size() && !m_cancel.load(); next = m_nextJob++) {
        const size_t index = m_order[next];
        // One worker has nothing to share: its header is not read twice.
        uint64_t bytes = 0;
        if (m_memoryBudget > 0 && m_expectedMemory)
            bytes = m_expectedMemory(index);
        else if (m_memoryBudget > 0 && std::min<size_t>(m_workerCount, m_jobs.size()) > 1)
            bytes = ExpectedMemory(m_jobs[index].source, m_prepared[0]);
        if (!Admit(next, bytes))
            break;
        Convert(index, bytes);
    }
}

// With a budget of 100 and 70 in flight, an entry of 30 starts and one of 40 waits, holding back
// smaller ones behind it. An entry of 150 starts once the sum in flight is 0, so it can't block
// the run for ever.
bool ConvertRun::Admit(size_t position, uint64_t bytes)
{
    std::unique_lock<std::mutex> lock(m_budgetMutex);
    // In order: the entry before this one started first; then as soon as it fits, or alone.
    m_budgetChanged.wait(lock, [&] {
        return m_cancel.load() ||
               (m_admitNext == position &&
                (m_memoryBudget == 0 || m_inFlight == 0 || m_inFlight + bytes <= m_memoryBudget));
    });
    if (m_cancel.load())
        return false;
    ++m_admitNext;
    m_inFlight += bytes;
    // The next position may already be waiting and may fit too. All are woken because only one
    // particular thread can go on.
    m_budgetChanged.notify_all();
    return true;
}

uint64_t ConvertRun::MemoryInFlight()
{
    std::lock_guard<std::mutex> lock(m_budgetMutex);
    return m_inFlight;
}

// `bytes` must be the amount given to Admit, or the sum drifts and the budget no longer holds.
void ConvertRun::Release(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_budgetMutex);
    m_inFlight -= bytes;
    m_budgetChanged.notify_all();
}

void ConvertRun::Convert(size_t index, uint64_t bytes)
{
    if (m_beforeEntry)
        m_beforeEntry(index);
    const auto start = std::chrono::steady_clock::now();
    const RunEntry& job = m_jobs[index];
    const size_t count = m_prepared.size();
    Done done;
    done.staged.resize(count);
    done.result.more.resize(count - 1);
    // Output 0 lives in the entry's own result and output o in more[o - 1], the same shift as in
    // RunEntry.
    const auto resultOf = [&](size_t o) -> EntryResult& {
        return o == 0 ? done.result : done.result.more[o - 1];
    };
    std::vector<size_t> made;  // the outputs to make, in order
    for (size_t o = 0; o < count; ++o) {
        const RunOutput slot = o == 0                 ? RunOutput{job.output, job.skip}
                               : o <= job.more.size() ? job.more[o - 1]
                                                      : RunOutput();
        EntryResult& result = resultOf(o);
        result.output = slot.output;
        result.facts.number = index + 1;  // the picture's {n}: its place in the run
        if (!slot.skip.empty())
            result.skipped = slot.skip;
        else if (!m_prepared[o].params.m_format)
            result.status = NoOutputFormat();  // nothing could be written: spare the decoding
        else
            made.push_back(o);
    }
    // Skipped outputs don't count here, so a run with several outputs also comes this way when
    // just one is left. A custom m_load needs the whole picture and takes the other branch.
    if (made.size() == 1 && !m_load) {
        // One output: the picture may go through in bands (see StagePicture).
        EntryResult& result = resultOf(made[0]);
        result.status = StagePicture(job.source, result.output, m_prepared[made[0]], &m_cancel,
                                     done.staged[made[0]], &result.facts);
    } else if (!made.empty()) {
        // One decode for every output.
        imaging::Image picture;
        const imaging::Status loaded = m_load ? m_load(job.source, picture, &m_cancel)
                                              : LoadPicture(job.source, picture, &m_cancel);
        for (size_t n = 0; n < made.size(); ++n) {
            EntryResult& result = resultOf(made[n]);
            const PreparedRun& output = m_prepared[made[n]];
            // A failed decode is given to each output that was to be made; skipped outputs keep
            // their reason.
            if (!loaded) {
                result.status = loaded;
                continue;
            }
            // The last output resizes the decode itself; the others resize from it.
            imaging::Image image;
            if (n + 1 == made.size()) {
                // The move empties `picture`, so it is right only for the last output, when no
                // other still has to read it.
                image = std::move(picture);
                result.status =
                    FinishPicture(job.source, output, image, &m_cancel, result.facts.number);
            } else {
                result.status =
                    MakePicture(picture, job.source, output, image, &m_cancel, result.facts.number);
            }
            if (result.status)
                result.status = StageMadePicture(image, job.source, result.output, output,
                                                 &m_cancel, done.staged[made[n]], &result.facts);
        }
    }
    done.result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The pictures are gone: what the entry held is free before it is told finished.
    Release(bytes);
    ++m_finished;
    // Results may arrive in any order: if entries 1 and 2 finish before 0, they are held until 0
    // is put. Failed and cancelled entries are put as well, since a gap would hold back all later
    // ones.
    m_results.Put(index, std::move(done), [this](size_t due, Done result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_due.emplace_back(due, std::move(result));
    });
    m_changed.notify_all();
    // Called after each finished entry, even one still waiting for an earlier entry, so the woken
    // side must accept that nothing is due.
    if (m_wake)
        m_wake();
}

void ConvertRun::CommitOutput(size_t index, size_t output, imaging::StagedFile& staged,
                              EntryResult& result)
{
    if (!result.skipped.empty()) {
        // nothing was made
    } else if (result.status && m_nameAtCommit) {
        // Only a picture that was made gets here, so a failed one takes no name from the plan.
        const PlannedOutput named = m_nameAtCommit(index, output, result.facts);
        result.output = named.path;
        result.skipped = named.skipReason;
        if (!named.skipReason.empty())
            staged.Discard();
        else
            result.status = staged.CommitAs(named.path);
    } else if (result.status) {
        result.status = staged.Commit();
    }
    // A skipped output also has a true status, hence the second test. Dates are copied after the
    // commit, when the file stands at its final path; a failure there becomes the output's status.
    if (result.status && result.skipped.empty() && m_prepared[output].params.m_keepDates)
        result.status = CopyFileDates(m_jobs[index].source, result.output);
}

bool ConvertRun::DeliverReady(const std::function<void(size_t, const EntryResult&)>& report)
{
    for (;;) {
        std::pair<size_t, Done> next;
        {
            // The lock covers only the taking of one result. Commits and `report` run without it,
            // so workers can go on queueing and a report can call Cancel, which locks the same
            // mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancel.load() || m_due.empty())
                break;
            next = std::move(m_due.front());
            m_due.pop_front();
        }
        EntryResult& result = next.second.result;
        std::vector<imaging::StagedFile>& staged = next.second.staged;
        for (size_t o = 0; o < staged.size(); ++o)
            CommitOutput(next.first, o, staged[o], o == 0 ? result : result.more[o - 1]);
        ++m_delivered;
        report(next.first, result);
    }
    return !m_cancel.load() && m_delivered < m_jobs.size();
}

void ConvertRun::WaitForResults()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The last condition lets a call after the final delivery return at once instead of waiting
    // for a result that will not come.
    m_changed.wait(
        lock, [this] { return !m_due.empty() || m_cancel.load() || m_delivered >= m_jobs.size(); });
}

void ConvertRun::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so that WaitForResults can't test the flag, miss the notification
        // and then sleep. A result queued after this point is not delivered and goes with the run.
        m_cancel.store(true);
        m_due.clear();  // their temporary files go with them
    }
    m_changed.notify_all();
    {
        // A worker in Admit holds this mutex from testing m_cancel until it sleeps. Taking it once
        // means such a worker is either asleep, and gets the notification below, or will see the
        // flag.
        std::lock_guard<std::mutex> lock(m_budgetMutex);  // no waiting worker misses it
    }
    m_budgetChanged.notify_all();
}
