// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion run: workers, ordered results, commits on the main thread.
#include "core/convert/convert_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

RunNames::RunNames(std::vector<NamedEntry> entries, const ConvertParams& params,
                   const std::atomic<bool>* stop, OverwriteQuestion ask)
    : m_entries(std::move(entries)), m_names(params.m_names)
{
    const bool later = m_names.NeedsPicture();
    std::vector<PlanEntry> wanted;
    for (const NamedEntry& entry : m_entries) {
        // A name made at commit is staged under the source's own name in its folder.
        wanted.push_back(
            {entry.source,
             entry.folder.empty()
                 ? std::string()
                 : OutputPathFor(entry.folder, later ? NameTemplate() : m_names, entry.fields)});
    }
    if (!later) {
        m_plan = PlanOutputs(wanted, params.m_overwrite, stop, ask);
        return;
    }
    std::vector<std::string> sources;
    for (const PlanEntry& entry : wanted) {
        m_plan.push_back({entry.output, false, std::string()});
        sources.push_back(entry.source);
    }
    m_planner = std::make_unique<OutputPlanner>(sources, params.m_overwrite, stop, std::move(ask));
}

PlannedOutput RunNames::NameAtCommit(size_t index, const PictureFacts& facts)
{
    NameFields made = m_entries[index].fields;
    made.width = facts.width;
    made.height = facts.height;
    made.date = facts.date;
    m_plan[index] = m_planner->Plan(index, OutputPathFor(m_entries[index].folder, m_names, made));
    return m_plan[index];
}

ConvertRun::ConvertRun(PreparedRun prepared, std::vector<RunEntry> entries, unsigned workers,
                       std::function<void()> wake)
    : m_prepared(std::move(prepared)), m_jobs(std::move(entries)),
      m_workerCount(std::max(1u, workers)), m_wake(std::move(wake)), m_results(m_jobs.size())
{
    std::vector<uintmax_t> sizes;
    for (const RunEntry& entry : m_jobs) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(entry.source, error);
        sizes.push_back(error ? 0 : size);
    }
    // The largest pictures first, so that the last worker does not finish a big one alone.
    m_order.resize(m_jobs.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
}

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
            break;
        }
    }
    if (m_threads.empty())
        Work();  // no thread to be had: the results wait for DeliverReady all the same
}

void ConvertRun::Work()
{
    for (size_t next = m_nextJob++; next < m_order.size() && !m_cancel.load(); next = m_nextJob++)
        Convert(m_order[next]);
}

void ConvertRun::Convert(size_t index)
{
    if (m_beforeEntry)
        m_beforeEntry(index);
    const auto start = std::chrono::steady_clock::now();
    Done done;
    done.result.output = m_jobs[index].output;
    done.result.facts.number = index + 1;  // the picture's {n}: its place in the run
    if (!m_jobs[index].skip.empty())
        done.result.skipped = m_jobs[index].skip;
    else
        done.result.status = StagePicture(m_jobs[index].source, m_jobs[index].output, m_prepared,
                                          &m_cancel, done.staged, &done.result.facts);
    done.result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++m_finished;
    m_results.Put(index, std::move(done), [this](size_t due, Done result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_due.emplace_back(due, std::move(result));
    });
    m_changed.notify_all();
    if (m_wake)
        m_wake();
}

bool ConvertRun::DeliverReady(const std::function<void(size_t, const EntryResult&)>& report)
{
    for (;;) {
        std::pair<size_t, Done> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancel.load() || m_due.empty())
                break;
            next = std::move(m_due.front());
            m_due.pop_front();
        }
        EntryResult& result = next.second.result;
        if (!result.skipped.empty()) {
            // nothing was made
        } else if (result.status && m_nameAtCommit) {
            const PlannedOutput named = m_nameAtCommit(next.first, result.facts);
            result.output = named.path;
            result.skipped = named.skipReason;
            if (!named.skipReason.empty())
                next.second.staged.Discard();
            else
                result.status = next.second.staged.CommitAs(named.path);
        } else if (result.status) {
            result.status = next.second.staged.Commit();
        }
        if (result.status && result.skipped.empty() && m_prepared.params.m_keepDates)
            result.status = CopyFileDates(m_jobs[next.first].source, result.output);
        ++m_delivered;
        report(next.first, result);
    }
    return !m_cancel.load() && m_delivered < m_jobs.size();
}

void ConvertRun::WaitForResults()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(
        lock, [this] { return !m_due.empty() || m_cancel.load() || m_delivered >= m_jobs.size(); });
}

void ConvertRun::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel.store(true);
        m_due.clear();  // their temporary files go with them
    }
    m_changed.notify_all();
}
