// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window opens: its remembered size, kept within the screen's work area.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// The size the window opens at when nothing is remembered.
inline const wxSize kDefaultWindowSize(620, 590);

// `wanted` (the default when invalid), no larger than `area` either way.
wxSize FitWindowSize(const wxSize& wanted, const wxRect& area);

// `rect` moved the least that puts its top-left corner, and as much of it as fits, inside
// `area`: a title bar is never above the top of the screen or past its left edge.
wxRect KeepOnScreen(const wxRect& rect, const wxRect& area);

// The work area (the screen less panels and docks) of the display `window` is on, or of the
// first display.
wxRect WorkAreaOf(const wxWindow* window);
