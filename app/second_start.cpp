// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of a second start.
#include "app/second_start.h"

#include <dlfcn.h>

#include <mutex>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>

#include "core/native_path.h"
#include "ui/main_frame.h"

void OpenGivenFiles(MainFrame* frame, const wxArrayString& paths)
{
    wxArrayString files;
    for (const wxString& path : paths) {
        wxFileName file(path);
        file.MakeAbsolute();
        files.Add(file.GetFullPath());
    }
    if (!files.empty())
        frame->OpenFiles(files);
}

void BringToFront(MainFrame* frame, const std::string& startupId)
{
    if (frame->IsIconized())
        frame->Iconize(false);
    frame->Show(true);
    frame->Raise();
    // GTK presents the window with the id's time, which the desktop's focus rules accept, and
    // tells the desktop that the start it shows as busy is over. No GTK headers: looked up.
    using SetStartupId = void (*)(void* window, const char* id);
    static const auto setStartupId =
        reinterpret_cast<SetStartupId>(dlsym(RTLD_DEFAULT, "gtk_window_set_startup_id"));
    if (setStartupId && !startupId.empty() && frame->GetHandle())
        setStartupId(frame->GetHandle(), startupId.c_str());
}

struct SecondStarts::Queue {
    std::vector<wxArrayString> waiting;  // main thread only
    bool idleBound = false;
};

SecondStarts::SecondStarts(MainFrame* frame) : m_frame(frame), m_queue(std::make_shared<Queue>())
{
}

SecondStarts::~SecondStarts() = default;

bool SecondStarts::Take(instance::Handover handover)
{
    MainFrame* frame = m_frame.get();
    if (!frame || frame->IsBeingDeleted())
        return false;
    wxArrayString paths;
    for (const std::string& path : handover.paths)
        paths.Add(FromNativePath(path.c_str()));
    m_queue->waiting.push_back(paths);
    BringToFront(frame, handover.startupId);
    // Not from inside the handover: the list's add may ask about a duplicate.
    frame->CallAfter([this] { OpenWaitingFiles(); });
    return true;
}

void SecondStarts::OpenWaitingFiles()
{
    MainFrame* frame = m_frame.get();
    if (!frame || m_queue->waiting.empty())
        return;
    // Busy: a modal dialog runs a loop of its own and disables the window, and a conversion
    // run disables it. The files wait for the window's next idle time when it is free.
    const wxEventLoopBase* active = wxEventLoopBase::GetActive();
    const bool free =
        frame->IsEnabled() && (active == nullptr || active == wxTheApp->GetMainLoop());
    if (!free) {
        if (!m_queue->idleBound) {
            m_queue->idleBound = true;
            frame->Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
                event.Skip();
                OpenWaitingFiles();
            });
        }
        return;
    }
    std::vector<wxArrayString> waiting;
    waiting.swap(m_queue->waiting);
    for (const wxArrayString& paths : waiting)
        OpenGivenFiles(frame, paths);
}

void SecondStarts::Serve(instance::Link& link)
{
    link.Serve([](std::function<void()> task) { wxTheApp->CallAfter(std::move(task)); },
               [this](instance::Handover handover) { return Take(std::move(handover)); });
}
