// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window opens.
#include "ui/window_place.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/window.h>

wxSize FitWindowSize(const wxSize& wanted, const wxRect& area)
{
    const wxSize size = wanted.x > 0 && wanted.y > 0 ? wanted : kDefaultWindowSize;
    if (area.IsEmpty())
        return size;
    return wxSize(std::min(size.x, area.width), std::min(size.y, area.height));
}

wxRect KeepOnScreen(const wxRect& rect, const wxRect& area)
{
    if (area.IsEmpty())
        return rect;
    wxRect placed = rect;
    // Past the right or bottom edge: back as far as the left and top edges allow.
    placed.x = std::min(placed.x, area.GetRight() + 1 - placed.width);
    placed.y = std::min(placed.y, area.GetBottom() + 1 - placed.height);
    placed.x = std::max(placed.x, area.x);
    placed.y = std::max(placed.y, area.y);
    return placed;
}

wxRect WorkAreaOf(const wxWindow* window)
{
    const int found = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(found == wxNOT_FOUND ? 0u : unsigned(found)).GetClientArea();
}
