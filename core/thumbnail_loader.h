// SPDX-License-Identifier: GPL-3.0-or-later
// The worker that draws the thumbnails of a batch of added files, and the events it posts.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>
#include <wx/image.h>

#include "core/convert/in_order.h"
#include "core/thumbnail.h"
#include "imaging/image.h"
#include "imaging/image_type.h"

class CItem;

// Status carried in a wxEVT_LOAD_THUMB event's integer.
enum ThumbStatus {
    THUMB_DONE = 0,    // the batch is finished; posted once, last
    THUMB_READY = 1,   // the entry's file was loaded; the event carries its thumbnail
    THUMB_FAILED = 2,  // the entry's file could not be loaded as an image
};

// A loader report: status in GetInt, the entry in GetClientData, and for THUMB_READY the
// finished 100 x 80 picture, which the main thread turns into the entry's bitmap.
class LoadThumbEvent : public wxCommandEvent {
public:
    LoadThumbEvent(int status, CItem* item, const wxString& path);
    wxEvent* Clone() const override { return new LoadThumbEvent(*this); }

    wxString m_path;    // the file the report is about
    wxImage m_picture;  // valid for THUMB_READY
};

wxDECLARE_EVENT(wxEVT_LOAD_THUMB, wxCommandEvent);

// Where a loader's events go, and what stops the loaders. The window detaches it when it
// closes; from then on reports are dropped and loaders give up, also in the middle of a decode.
class ThumbSink {
public:
    explicit ThumbSink(wxEvtHandler* target) : m_target(target) {}
    // Queues the event for the target, taking ownership; false (and the event deleted) once
    // detached.
    bool Post(wxEvent* event);
    void Detach();
    bool IsAttached();
    // Raised by Detach; decoders look at it between rows.
    const std::atomic<bool>& StopFlag() const { return m_stopped; }

private:
    std::mutex m_mutex;
    wxEvtHandler* m_target;
    std::atomic<bool> m_stopped{false};
};

// How a thumbnail's picture is decoded: from what the file already holds (a JPEG file's
// camera preview or its first scans, see imaging/thumbnail_picture.h), or the whole file at the
// reduced size its codec allows, as before (kept for measuring the first against it).
enum class ThumbDecoding { Quickest, WholeFile };

// The work of one batch: each entry's file is loaded by the type of its extension and its
// thumbnail drawn, on whatever worker takes it; the reports go out one per entry in the
// batch's order, each as soon as it and every earlier one are done, then the end of the batch.
// It reads nothing of the entries themselves: their paths are copied when the batch is made
// (on the main thread), so the model may change them meanwhile, and the entries are only named
// in the reports.
class ThumbBatch {
public:
    ThumbBatch(std::shared_ptr<ThumbSink> sink, const std::vector<CItem*>& items,
               ThumbDecoding decoding = ThumbDecoding::Quickest,
               const ThumbLook& look = ThumbLook());
    size_t Size() const { return m_jobs.size(); }
    // Loads entry `index` and hands its report on; any thread. Does nothing once the sink is
    // detached.
    void Run(size_t index);
    // Runs every entry in order on the calling thread.
    void Load();

private:
    struct Job {
        CItem* item;
        wxString path;
        std::string nativePath;
        imaging::ImageType type;
    };
    imaging::Status LoadPicture(const Job& job, imaging::Image& image) const;

    std::shared_ptr<ThumbSink> m_sink;
    ThumbDecoding m_decoding;
    ThumbLook m_look;
    std::vector<Job> m_jobs;
    InOrder<std::unique_ptr<LoadThumbEvent>> m_reports;
};

// One worker thread of a window's loaders. It is joined, never detached: its owner waits for
// it to end, so no loader outlives the window it reports to.
class LoadThumbThread {
public:
    explicit LoadThumbThread(std::function<void()> work);
    // Waits for the thread to end.
    ~LoadThumbThread();
    LoadThumbThread(const LoadThumbThread&) = delete;
    LoadThumbThread& operator=(const LoadThumbThread&) = delete;

    // Starts the thread; false when the system would not give one.
    bool Run();
    // Its work has ended.
    bool IsFinished() const { return m_finished.load(); }
    // Loader threads of the whole process whose work has not ended yet.
    static int Running();

private:
    std::function<void()> m_work;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};
};

// The loaders of one window: a small pool of workers (one per core unless told otherwise)
// that take the entries of every batch in the order the batches came; the workers end when
// nothing is left to load, and are all stopped and waited for at once.
class ThumbLoaders {
public:
    // `workers` 0: one per core.
    explicit ThumbLoaders(wxEvtHandler* target, unsigned workers = 0,
                          ThumbDecoding decoding = ThumbDecoding::Quickest);
    // StopAll.
    ~ThumbLoaders();
    ThumbLoaders(const ThumbLoaders&) = delete;
    ThumbLoaders& operator=(const ThumbLoaders&) = delete;

    // Queues a batch for the workers, starting as many as it can use; without a thread to be
    // had, loads it on the calling thread (the reports are queued all the same).
    void Start(const std::vector<CItem*>& batch);
    // How the thumbnails of the batches started from now on are drawn (main thread).
    void SetLook(const ThumbLook& look) { m_look = look; }
    // Drops every report not yet queued, stops the workers (a decode gives up at its next
    // row) and waits for each to end.
    void StopAll();

private:
    // A worker's loop: takes entries until none is left.
    void Work();

    std::shared_ptr<ThumbSink> m_sink;
    ThumbDecoding m_decoding;
    ThumbLook m_look;
    unsigned m_maxWorkers;
    std::mutex m_mutex;  // guards the queue and the count of busy workers
    std::deque<std::pair<std::shared_ptr<ThumbBatch>, size_t>> m_queue;
    unsigned m_liveWorkers = 0;
    std::vector<std::unique_ptr<LoadThumbThread>> m_threads;  // main thread only
};
