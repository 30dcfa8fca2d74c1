// The thumbnail worker.
#include "core/thumbnail_loader.h"

#include <algorithm>
#include <system_error>

#include "core/format_table.h"
#include "core/item.h"
#include "core/thumbnail.h"
#include "imaging/image_io.h"

wxDEFINE_EVENT(wxEVT_LOAD_THUMB, wxCommandEvent);

namespace {

constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 80;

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

ThumbBatch::ThumbBatch(std::shared_ptr<ThumbSink> sink, const std::vector<CItem*>& items)
    : m_sink(std::move(sink))
{
    m_jobs.reserve(items.size());
    for (CItem* item : items)
        m_jobs.push_back({item, item->m_path, std::string(item->m_path.fn_str()),
                          GetImageType(GetFileExt(item->m_path))});
}

void ThumbBatch::Load()
{
    imaging::DecodeOptions options;
    options.minWidth = kThumbWidth;  // the codec may decode big photos at a reduced size
    options.minHeight = kThumbHeight;
    options.cancel = &m_sink->StopFlag();
    for (const Job& job : m_jobs) {
        if (!m_sink->IsAttached())
            return;  // the window is gone: nobody will look at the rest
        auto* event = new LoadThumbEvent(THUMB_FAILED, job.item, job.path);
        {
            imaging::Image image;  // one decoded picture at a time
            if (imaging::LoadFile(job.nativePath, job.type, options, image)) {
                event->m_picture = RenderThumbnail(image, kThumbWidth, kThumbHeight, true);
                event->SetInt(THUMB_READY);
            }
        }
        m_sink->Post(event);
    }
    m_sink->Post(new LoadThumbEvent(THUMB_DONE, nullptr, wxEmptyString));
}

LoadThumbThread::LoadThumbThread(std::shared_ptr<ThumbSink> sink, const std::vector<CItem*>& items)
    : m_batch(std::move(sink), items)
{
}

LoadThumbThread::~LoadThumbThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool LoadThumbThread::Run()
{
    ++g_runningLoaders;
    try {
        m_thread = std::thread([this] {
            m_batch.Load();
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

ThumbLoaders::ThumbLoaders(wxEvtHandler* target) : m_sink(std::make_shared<ThumbSink>(target))
{
}

ThumbLoaders::~ThumbLoaders()
{
    StopAll();
}

void ThumbLoaders::Start(const std::vector<CItem*>& batch)
{
    // Threads whose batch is over are waited for here, so they do not pile up.
    m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                   [](const auto& thread) { return thread->IsFinished(); }),
                    m_threads.end());
    auto thread = std::make_unique<LoadThumbThread>(m_sink, batch);
    if (thread->Run())
        m_threads.push_back(std::move(thread));
    else
        ThumbBatch(m_sink, batch).Load();
}

void ThumbLoaders::StopAll()
{
    m_sink->Detach();
    m_threads.clear();  // each joins
}
