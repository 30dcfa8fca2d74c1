// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid as assistive technologies read and change it (IAccessibleList).
#include <wx/listctrl.h>

#include "ui/thumb_grid.h"

bool ThumbGrid::IsAccessibleSelected(int index) const
{
    return IsValid(index) && m_rows[size_t(index)].selected;
}

int ThumbGrid::GetAccessibleFocus() const
{
    // With no focus row m_focus is -1, which fails the check and is returned as -1.
    return IsValid(m_focus) ? int(m_focus) : -1;
}

void ThumbGrid::SetAccessibleSelected(int index, bool selected)
{
    // The mask names the selected bit alone, so a state of 0 deselects the row and the focus stays
    // where it is.
    SetItemState(index, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

void ThumbGrid::SetAccessibleFocus(int index)
{
    if (!IsValid(index))
        return;
    SetItemState(index, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    // A later Shift selection then starts from this row; the selection itself is left as it was.
    m_anchor = index;
    EnsureVisible(index);
}

void ThumbGrid::ActivateAccessible(int index)
{
    if (!IsValid(index))
        return;
    MoveFocus(index, false, false);
    m_accessible->StateChanged();
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = index;
    ProcessWindowEvent(event);
}

bool ThumbGrid::GetAccessibleRect(int index, wxRect& screenRect) const
{
    if (!GetItemRect(index, screenRect))
        return false;
    // GetItemRect fills in client coordinates; only the position needs converting, as the size is
    // the same on the screen.
    screenRect.SetPosition(ClientToScreen(screenRect.GetPosition()));
    return true;
}

int ThumbGrid::GetAccessibleIndexAt(const wxPoint& screenPoint) const
{
    const wxPoint point = ScreenToClient(screenPoint);
    // Rows scrolled out of view still have cells, so a point outside the client area could
    // otherwise match a hidden one.
    if (!wxRect(GetClientSize()).Contains(point))
        return -1;
    return int(HitTest(point));
}
