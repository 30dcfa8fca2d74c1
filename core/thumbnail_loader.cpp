// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail worker.
#include "core/thumbnail_loader.h"

#include <algorithm>
#include <system_error>

#include "core/format_table.h"
#include "core/item.h"
#include "core/native_path.h"
#include "core/thumbnail.h"
#include "imaging/image_io.h"
#include "imaging/thumbnail_picture.h"

// Loads files and draws their thumbnails on worker threads, reporting back through the window's
// event queue. Start copies the paths into a shared batch and queues one job per entry; workers
// take jobs, decode, render and hand each report to the batch, which lets them out in order
// through the shared sink. The sink's mutex orders posting against detaching, and a second one
// guards the job queue and worker count. Stopping must detach the sink before joining the threads.
wxDEFINE_EVENT(wxEVT_LOAD_THUMB, wxCommandEvent);

namespace {

std::atomic<int> g_runningLoaders{0};

}  // namespace

LoadThumbEvent::LoadThumbEvent(int status, CItem* item, const wxString& path)
    : wxCommandEvent(wxEVT_LOAD_THUMB, 0), m_path(path)
{
    SetInt(status);
    SetClientData(item);
}

bool ThumbSink::Post(wxEvent* event)
{
    // Held across wxQueueEvent, so once Detach has returned no worker is still using the target.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_target) {
        delete event;
        return false;
    }
    wxQueueEvent(m_target, event);
    return true;
}

void ThumbSink::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = nullptr;
    m_stopped.store(true);
}

bool ThumbSink::IsAttached()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target != nullptr;
}

ThumbBatch::ThumbBatch(std::shared_ptr<ThumbSink> sink, const std::vector<CItem*>& items,
                       ThumbDecoding decoding, const ThumbLook& look)
    : m_sink(std::move(sink)), m_decoding(decoding), m_look(look), m_reports(items.size())
{
    m_jobs.reserve(items.size());
    for (CItem* item : items)
        m_jobs.push_back({item, item->m_path, ToNativePath(item->m_path),
                          GetImageType(GetFileExt(item->m_path))});
}

void ThumbBatch::Run(size_t index)
{
    if (!m_sink->IsAttached())
        return;  // the window is gone: nobody will look at the rest
    const Job& job = m_jobs[index];
    // Starts as a failure and changes only on success, so a file that cannot be loaded still fills
    // its turn and does not hold back later reports.
    auto report = std::make_unique<LoadThumbEvent>(THUMB_FAILED, job.item, job.path);
    {
        imaging::Image image;  // freed before the report waits for its turn
        if (LoadPicture(job, image)) {
            report->m_picture = RenderThumbnail(image, kThumbWidth, kThumbHeight, true, m_look);
            report->SetInt(THUMB_READY);
        }
    }
    m_reports.Put(index, std::move(report), [this](size_t done, auto due) {
        m_sink->Post(due.release());
        // The end follows the last index, not the last file to finish: of three entries, if 2 is
        // ready first it waits until 0 and 1 are out.
        if (done + 1 == m_reports.Size())
            m_sink->Post(new LoadThumbEvent(THUMB_DONE, nullptr, wxEmptyString));
    });
}

imaging::Status ThumbBatch::LoadPicture(const Job& job, imaging::Image& image) const
{
    if (m_decoding == ThumbDecoding::WholeFile) {
        imaging::DecodeOptions options;
        // the codec may decode big photos at a reduced size
        options.minWidth = uint32_t(kThumbWidth * m_look.scale + 0.5);
        options.minHeight = uint32_t(kThumbHeight * m_look.scale + 0.5);
        options.cancel = &m_sink->StopFlag();
        return imaging::LoadFile(job.nativePath, job.type, options, image);
    }
    return imaging::LoadThumbnailPicture(
        job.nativePath, job.type, uint32_t(kThumbWidth * m_look.scale + 0.5),
        uint32_t(kThumbHeight * m_look.scale + 0.5), &m_sink->StopFlag(), image);
}

void ThumbBatch::Load()
{
    for (size_t i = 0; i < m_jobs.size(); ++i)
        Run(i);
    // An empty batch has no last report to bring the end with it.
    if (m_jobs.empty())
        m_sink->Post(new LoadThumbEvent(THUMB_DONE, nullptr, wxEmptyString));
}

LoadThumbThread::LoadThumbThread(std::function<void()> work) : m_work(std::move(work))
{
}

LoadThumbThread::~LoadThumbThread()
{
    // Destroying a std::thread that is still joinable ends the program, and the running work uses
    // this object's members.
    if (m_thread.joinable())
        m_thread.join();
}

bool LoadThumbThread::Run()
{
    // Counted before the thread starts; a quick thread could otherwise take the count below zero.
    // The catch undoes it.
    ++g_runningLoaders;
    try {
        m_thread = std::thread([this] {
            m_work();
            m_finished.store(true);
            --g_runningLoaders;
        });
    } catch (const std::system_error&) {
        --g_runningLoaders;
        return false;
    }
    return true;
}

int LoadThumbThread::Running()
{
    return g_runningLoaders.load();
}

// hardware_concurrency may return 0 when the number is unknown, so the pool is given at least one
// worker.
ThumbLoaders::ThumbLoaders(wxEvtHandler* target, unsigned workers, ThumbDecoding decoding)
    : m_sink(std::make_shared<ThumbSink>(target)), m_decoding(decoding),
      m_maxWorkers(workers ? workers : std::max(1u, std::thread::hardware_concurrency()))
{
}

ThumbLoaders::~ThumbLoaders()
{
    StopAll();
}

void ThumbLoaders::Start(const std::vector<CItem*>& items)
{
    // Workers that ran out of work are waited for here, so they do not pile up.
    m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                   [](const auto& thread) { return thread->IsFinished(); }),
                    m_threads.end());
    auto batch = std::make_shared<ThumbBatch>(m_sink, items, m_decoding, m_look);
    if (batch->Size() == 0) {
        batch->Load();  // nothing to load: just the end
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < batch->Size(); ++i)
        m_queue.emplace_back(batch, i);
    // The lock is still held, so new workers wait in Work and the queue keeps its length
    // meanwhile: 3 entries with a limit of 8 and no live workers start 3 threads.
    while (m_liveWorkers < m_maxWorkers && m_liveWorkers < m_queue.size()) {
        auto thread = std::make_unique<LoadThumbThread>([this] { Work(); });
        ++m_liveWorkers;
        if (!thread->Run()) {
            --m_liveWorkers;
            break;
        }
        m_threads.push_back(std::move(thread));
    }
    if (m_liveWorkers > 0)
        return;
    // No thread to be had: load what is queued here rather than leave it waiting.
    std::deque<std::pair<std::shared_ptr<ThumbBatch>, size_t>> jobs;
    // Taken out and unlocked first, so the slow decoding does not run under the mutex.
    jobs.swap(m_queue);
    lock.unlock();
    for (const auto& [job, index] : jobs)
        job->Run(index);
}

void ThumbLoaders::Work()
{
    for (;;) {
        std::shared_ptr<ThumbBatch> batch;
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The count drops under the same lock that saw the queue empty, so Start never counts
            // on a worker that has already decided to leave.
            if (m_queue.empty() || m_sink->StopFlag().load()) {
                --m_liveWorkers;
                return;
            }
            batch = std::move(m_queue.front().first);
            index = m_queue.front().second;
            m_queue.pop_front();
        }
        batch->Run(index);
    }
}

void ThumbLoaders::StopAll()
{
    // Detaching first raises the stop flag, so running decodes can give up before the joins wait
    // for them. The queue's mutex is released before joining, because a worker needs it to leave
    // Work.
    m_sink->Detach();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
    }
    m_threads.clear();  // each joins
}
