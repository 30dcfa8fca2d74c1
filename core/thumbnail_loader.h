// The worker that draws the thumbnails of a batch of added files, and the events it posts.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/thread.h>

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

// Where a loader's events go. The window detaches it when it is destroyed; from then on
// reports are dropped and loaders stop at their next file.
class ThumbSink {
public:
    explicit ThumbSink(wxEvtHandler* target) : m_target(target) {}
    // Queues the event for the target, taking ownership; false (and the event deleted) once
    // detached.
    bool Post(wxEvent* event);
    void Detach();
    bool IsAttached();

private:
    std::mutex m_mutex;
    wxEvtHandler* m_target;
};

// The work of one batch: loads each entry's file by the type of its extension, draws its
// thumbnail and reports it, then reports the end of the batch. It reads nothing of the entries
// themselves: their paths are copied when the batch is made (on the main thread), so the model
// may change them meanwhile, and the entries are only named in the reports.
class ThumbBatch {
public:
    ThumbBatch(std::shared_ptr<ThumbSink> sink, const std::vector<CItem*>& items);
    // Runs the batch; stops early once the sink is detached.
    void Load();

private:
    struct Job {
        CItem* item;
        wxString path;
        std::string nativePath;
        imaging::ImageType type;
    };
    std::shared_ptr<ThumbSink> m_sink;
    std::vector<Job> m_jobs;
};

// One detached thread per batch, running a ThumbBatch.
class LoadThumbThread : public wxThread {
public:
    LoadThumbThread(std::shared_ptr<ThumbSink> sink, const std::vector<CItem*>& items);

protected:
    ExitCode Entry() override;

private:
    ThumbBatch m_batch;
};
