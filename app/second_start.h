// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of a second start: the files another start of the program hands over come
// into the list as if given on this one's command line, and the window comes to the front.
#pragma once

#include <memory>
#include <string>

#include <wx/arrstr.h>
#include <wx/weakref.h>

#include "app/instance_link.h"

class MainFrame;

// Files given on the command line (absolute, or relative to the working folder) into the list,
// as if dropped.
void OpenGivenFiles(MainFrame* frame, const wxArrayString& paths);

// Brings the window to the front: shown, not minimised, raised, and with the desktop's start-up
// id (which carries the time of the click that started the second start) presented by GTK.
void BringToFront(MainFrame* frame, const std::string& startupId);

// Takes other starts' files for `frame`. The files wait while the window is busy (a modal
// dialog, a conversion run) and come in when it is free again, in the order they came.
class SecondStarts {
public:
    explicit SecondStarts(MainFrame* frame);
    ~SecondStarts();

    // Main thread: false when the window is gone.
    bool Take(instance::Handover handover);
    // Serves `link` (which must be Serving) for this window until the link stops.
    void Serve(instance::Link& link);

private:
    struct Queue;
    void OpenWaitingFiles();

    wxWeakRef<MainFrame> m_frame;
    std::shared_ptr<Queue> m_queue;
};
