// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/thumb_grid.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace {

// Draws a scrolling grid of thumbnails with names and handles its selection, keyboard, rubber band
// and tooltips, answering calls and sending events in the manner of a list control. Positions are
// not stored: CellRect derives a cell from its index and the column count, and painting, hit
// testing and scrolling all build on it. Changes to the rows schedule one layout, which sets the
// scrolled height later. Mouse and keys share the focus, the anchor from which ranges extend, and
// each row's selected flag.
constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 80;
constexpr int kMargin = 4;       // around the whole grid
// The focus ring starts 4 pixels above the thumbnail, so this is just enough to keep it inside the
// cell.
constexpr int kThumbTop = 4;     // from a cell's top to its thumbnail
constexpr int kLabelGap = 3;     // between a thumbnail and its name
constexpr int kRowGap = 6;       // below a name
constexpr int kScrollUnit = 16;  // pixels per scroll step
// The longest name leaves 3 pixels free on either side: 2 for the selection's rectangle and 1 for
// the focus ring around it.
constexpr int kLabelRoom = ThumbGrid::kPitch - 6;

// The even mix of two colours, used for the selection while the grid is without the focus.
wxColour Blend(const wxColour& a, const wxColour& b)
{
    return wxColour((a.Red() + b.Red()) / 2, (a.Green() + b.Green()) / 2,
                    (a.Blue() + b.Blue()) / 2);
}

// The failure sign at a thumbnail's top right corner: a red disc with a white exclamation
// mark, drawn with shapes so that it looks the same in every theme and font.
void DrawFailureSign(wxDC& dc, int thumbRight, int thumbTop)
{
    constexpr int kRadius = 8;
    // One pixel in from the corner, so the white outline stays on the thumbnail.
    const wxPoint centre(thumbRight - kRadius - 1, thumbTop + kRadius + 1);
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.SetBrush(wxBrush(wxColour(211, 47, 47)));
    dc.DrawCircle(centre, kRadius);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(centre.x - 1, centre.y - 5, 3, 7);
    dc.DrawRectangle(centre.x - 1, centre.y + 3, 3, 2);
}

// A name as the grid shows it: shortened with the toolkit's ellipsis to fit its cell.
wxString FitLabel(const wxString& label, const wxDC& dc)
{
    return wxControl::Ellipsize(label, dc, wxELLIPSIZE_END, kLabelRoom);
}

}  // namespace

// wxWANTS_CHARS makes the toolkit hand over Tab, Enter and the arrow keys, which is why OnKeyDown
// has to move the focus on for Tab itself.
ThumbGrid::ThumbGrid(wxWindow* parent, wxWindowID id, long style)
    : wxScrolled<wxWindow>(parent, id, wxDefaultPosition, wxDefaultSize,
                           style | wxVSCROLL | wxWANTS_CHARS, "thumbGrid")
{
    // The toolkit does not erase the background in this style; Render clears it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // The 4 pixels leave 2 above and 2 below the text.
    m_labelHeight = GetCharHeight() + 4;
    // With a character height of 16 the label takes 20 and a row 4 + 80 + 3 + 20 + 6 = 113 pixels.
    m_rowPitch = kThumbTop + kThumbHeight + kLabelGap + m_labelHeight + kRowGap;
    // A horizontal rate of 0 turns sideways scrolling off; columns wrap to the width instead.
    SetScrollRate(0, kScrollUnit);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);

    Bind(wxEVT_PAINT, &ThumbGrid::OnPaint, this);
    Bind(wxEVT_SIZE, &ThumbGrid::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &ThumbGrid::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &ThumbGrid::OnDoubleClick, this);
    Bind(wxEVT_LEFT_UP, &ThumbGrid::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &ThumbGrid::OnRightDown, this);
    Bind(wxEVT_CONTEXT_MENU, &ThumbGrid::OnContextMenu, this);
    // wxWidgets requires a window that captures the mouse to handle losing it; the band ends as if
    // the button had been released.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndBand(); });
    Bind(wxEVT_MOTION, &ThumbGrid::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        // Forgetting the row makes OnMotion set the tooltip again when the pointer returns to the
        // same entry.
        m_tipRow = -1;
        UnsetToolTip();
        event.Skip();
    });
    Bind(wxEVT_KEY_DOWN, &ThumbGrid::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &ThumbGrid::OnFocusChanged, this);
    Bind(wxEVT_KILL_FOCUS, &ThumbGrid::OnFocusChanged, this);
    m_accessible = std::make_unique<GridAccessible>(this, *this);  // after the handlers above
}

ThumbGrid::~ThumbGrid()
{
    // A window must not be destroyed while it holds the mouse capture, which EndBand releases.
    EndBand();
}

// The grid owns `images` from here on and lets go of the list it had. The rows keep their image
// numbers, which now refer to the new list.
void ThumbGrid::AssignImageList(wxImageList* images)
{
    m_images.reset(images);
    Refresh();
}

// Inserts before `index`, or appends when it equals the number of rows; anything outside that
// range gives -1. The new row starts unselected, with no entry and no mark.
long ThumbGrid::InsertItem(long index, const wxString& label, int image)
{
    if (index < 0 || index > long(m_rows.size()))
        return -1;
    const bool appended = index == long(m_rows.size());
    m_rows.insert(m_rows.begin() + index, Row{label, image, nullptr, false, wxString()});
    if (appended) {
        // An appended row moves no other cell, so only its own is redrawn.
        RefreshItem(index);
    } else {
        // Focus and anchor stay on the entries they were on: with the focus on row 3, an insertion
        // at row 1 moves it to 4.
        if (m_focus >= index)
            ++m_focus;
        if (m_anchor >= index)
            ++m_anchor;
        Refresh();
    }
    ScheduleLayout();
    m_accessible->RowsInserted(int(index), appended);
    return index;
}

void ThumbGrid::DeleteAllItems()
{
    m_rows.clear();
    m_tipRow = -1;
    UnsetToolTip();
    Refresh();
    ScheduleLayout();
    m_accessible->RowsCleared();
}

wxString ThumbGrid::GetItemText(long index) const
{
    return IsValid(index) ? m_rows[index].label : wxString();
}

CItem* ThumbGrid::GetEntry(long index) const
{
    return IsValid(index) ? m_rows[index].entry : nullptr;
}

// The grid stores the pointer as it is and does not delete the entry, not even when the rows are
// cleared.
bool ThumbGrid::SetEntry(long index, CItem* entry)
{
    if (!IsValid(index))
        return false;
    m_rows[index].entry = entry;
    return true;
}

// The last parameter is accepted and ignored.
bool ThumbGrid::SetItemImage(long index, int image, int)
{
    if (!IsValid(index))
        return false;
    m_rows[index].image = image;
    RefreshItem(index);
    return true;
}

// An empty reason takes the mark away. Setting the same reason again succeeds without a redraw.
bool ThumbGrid::SetMark(long index, const wxString& reason)
{
    if (!IsValid(index))
        return false;
    if (m_rows[index].mark == reason)
        return true;
    m_rows[index].mark = reason;
    // The pointer rests on this entry, and OnMotion would not renew the tooltip until it reached
    // another one.
    if (index == m_tipRow)
        SetToolTip(GetTipText(index));
    RefreshItem(index);
    return true;
}

wxString ThumbGrid::GetMark(long index) const
{
    return IsValid(index) ? m_rows[index].mark : wxString();
}

wxString ThumbGrid::GetTipText(long index) const
{
    if (!IsValid(index))
        return wxString();
    const Row& row = m_rows[index];
    return row.mark.empty() ? row.label : row.label + "\nFailed: " + row.mark;
}

// As in a list control, `stateMask` says which states to change and `state` their new values.
// Other rows keep their selection, and the anchor and the view stay put.
bool ThumbGrid::SetItemState(long index, long state, long stateMask)
{
    if (!IsValid(index))
        return false;
    if (stateMask & wxLIST_STATE_SELECTED) {
        m_rows[index].selected = (state & wxLIST_STATE_SELECTED) != 0;
        RefreshItem(index);
    }
    if (stateMask & wxLIST_STATE_FOCUSED) {
        const long old = m_focus;
        // One entry at most has the focus. Taking it from an entry that does not have it changes
        // nothing.
        m_focus = (state & wxLIST_STATE_FOCUSED) ? index : (m_focus == index ? -1 : m_focus);
        RefreshItem(old);
        RefreshItem(index);
    }
    m_accessible->StateChanged();
    return true;
}

long ThumbGrid::GetItemState(long index, long stateMask) const
{
    if (!IsValid(index))
        return 0;
    long state = 0;
    if (m_rows[index].selected)
        state |= wxLIST_STATE_SELECTED;
    if (m_focus == index)
        state |= wxLIST_STATE_FOCUSED;
    return state & stateMask;
}

// Searches after `index`, so -1 starts at the first row. A row must have all the states asked for;
// with state 0 every row matches.
long ThumbGrid::GetNextItem(long index, int geometry, int state) const
{
    if (geometry != wxLIST_NEXT_ALL)
        return -1;
    for (long row = std::max(index + 1, 0L); row < long(m_rows.size()); ++row)
        if ((GetItemState(row, state) & state) == state)
            return row;
    return -1;
}

int ThumbGrid::GetSelectedItemCount() const
{
    return int(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.selected; }));
}

// Several calls before the pending layout leave just the last one to be shown.
void ThumbGrid::EnsureVisible(long index)
{
    if (!IsValid(index))
        return;
    if (m_layoutPending)
        m_showAfterLayout = index;  // the scrolled size does not reach it yet
    else
        ScrollToShow(index);
}

// Tells whether the view is at the end of the rows laid out so far, with one scroll step to spare.
// An entry still waiting to be shown counts as the end.
bool ThumbGrid::ShowsEnd() const
{
    if (m_showAfterLayout >= 0)
        return true;
    const int top = GetViewStart().y * kScrollUnit;
    return top + GetClientSize().y + kScrollUnit >= 2 * kMargin + m_layoutRows * m_rowPitch;
}

void ThumbGrid::ActivateItem(long index)
{
    if (IsValid(index))
        SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, index);
}

// Sends the event with the grid as its source, so a window can handle it as it would a list
// control's. True means that a handler took it and did not skip it; OnKeyDown relies on that.
bool ThumbGrid::SendListEvent(wxEventType type, long index, int keyCode)
{
    wxListEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = index;
    event.m_code = keyCode;
    return GetEventHandler()->ProcessEvent(event);
}

// The rectangle is in window coordinates, with the scrolling taken off, while CellRect's is not.
bool ThumbGrid::GetItemRect(long index, wxRect& rect) const
{
    if (!IsValid(index))
        return false;
    rect = CellRect(index);
    rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
    return true;
}

long ThumbGrid::HitTest(const wxPoint& point) const
{
    const wxPoint at = CalcUnscrolledPosition(point) - wxPoint(kMargin, kMargin);
    // Has to come before the divisions: they round towards zero, so a point in the margin, at -3
    // for instance, would land in the first column or row.
    if (at.x < 0 || at.y < 0)
        return -1;
    const int columns = GetColumnCount();
    const long column = at.x / kPitch;
    // The strip right of the last column belongs to no entry; without this it would hit the first
    // one of the next row.
    if (column >= columns)
        return -1;
    // With 4 columns, row 2 and column 1 give index 9.
    const long index = at.y / m_rowPitch * columns + column;
    return IsValid(index) && CellRect(index).Contains(CalcUnscrolledPosition(point)) ? index : -1;
}

int ThumbGrid::GetColumnCount() const
{
    // At least one column even in a window narrower than a cell, since other methods divide by
    // this.
    return std::max(1, (GetClientSize().x - 2 * kMargin) / kPitch);
}

// The name as Render draws it, shortened by the same FitLabel in the same font.
wxString ThumbGrid::GetShownLabel(long index) const
{
    if (!IsValid(index))
        return wxString();
    wxClientDC dc(const_cast<ThumbGrid*>(this));
    dc.SetFont(GetFont());
    return FitLabel(m_rows[index].label, dc);
}

// In unscrolled coordinates. With 4 columns, index 9 is in column 1 of row 2, so its top is at 4 +
// 2 * m_rowPitch. The index is not checked here.
wxRect ThumbGrid::CellRect(long index) const
{
    const int columns = GetColumnCount();
    return wxRect(kMargin + int(index % columns) * kPitch,
                  kMargin + int(index / columns) * m_rowPitch, kPitch, m_rowPitch);
}

void ThumbGrid::RefreshItem(long index)
{
    if (!IsValid(index))
        return;
    wxRect rect;
    GetItemRect(index, rect);
    // Entries scrolled out of view cost no repaint.
    if (rect.Intersects(wxRect(GetClientSize())))
        RefreshRect(rect, false);
}

// Many insertions in a row share one layout: the first call queues UpdateLayout for when the event
// loop gets to it, and the flag turns the others away until then.
void ThumbGrid::ScheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    CallAfter(&ThumbGrid::UpdateLayout);
}

void ThumbGrid::UpdateLayout()
{
    m_layoutPending = false;
    const int columns = GetColumnCount();
    // Rounded up: 9 entries in 4 columns need 12 / 4 = 3 rows, and an empty grid needs 0.
    const int rows = int((m_rows.size() + columns - 1) / columns);
    if (rows != m_layoutRows) {
        m_layoutRows = rows;
        // Keeps the view where it was; the toolkit only pulls it back when the rows above no
        // longer fill it.
        SetVirtualSize(0, 2 * kMargin + rows * m_rowPitch);  // as wide as the window
    }
    // After SetVirtualSize, because the view cannot scroll beyond the old height.
    if (m_showAfterLayout >= 0) {
        ScrollToShow(m_showAfterLayout);
        m_showAfterLayout = -1;
    }
}

// Scrolls the least that brings the cell into view, and not at all when it is there already. The
// -1 passed to Scroll leaves the horizontal position alone.
void ThumbGrid::ScrollToShow(long index)
{
    if (!IsValid(index))
        return;
    const wxRect cell = CellRect(index);
    const int top = GetViewStart().y * kScrollUnit;
    const int height = GetClientSize().y;
    // Rounded down to a whole scroll step upwards and up to one downwards, so the cell's edge is
    // not cut off. A cell ending at 500 in a view 300 high needs 200 pixels: (200 + 15) / 16 = 13
    // steps, or 208 pixels.
    if (cell.GetTop() < top)
        Scroll(-1, cell.GetTop() / kScrollUnit);
    else if (cell.GetBottom() + 1 > top + height)
        Scroll(-1, (cell.GetBottom() + 1 - height + kScrollUnit - 1) / kScrollUnit);
}

// An invalid index, such as the -1 that callers pass, clears the whole selection.
void ThumbGrid::SelectOnly(long index)
{
    for (Row& row : m_rows)
        row.selected = false;
    if (IsValid(index))
        m_rows[index].selected = true;
}

// Selects both ends and everything between, in either order, and adds to what is selected already.
void ThumbGrid::SelectRange(long from, long to)
{
    if (from > to)
        std::swap(from, to);
    for (long row = std::max(from, 0L); row <= to && row < long(m_rows.size()); ++row)
        m_rows[row].selected = true;
}

// Moves the focus and adjusts the selection. With `extend` the range from the anchor is selected,
// replacing the old selection unless `keepSelection` is set, and the anchor stays so that the next
// extension starts from the same entry. Without `extend` the entry alone is selected and becomes
// the anchor. With just `keepSelection` the focus moves and both selection and anchor are left.
void ThumbGrid::MoveFocus(long index, bool extend, bool keepSelection)
{
    if (!IsValid(index))
        return;
    m_focus = index;
    if (extend) {
        if (!IsValid(m_anchor))
            m_anchor = index;
        if (!keepSelection)
            SelectOnly(-1);
        SelectRange(m_anchor, index);
    } else if (!keepSelection) {
        SelectOnly(index);
        m_anchor = index;
    }
    EnsureVisible(index);
    Refresh();
}

void ThumbGrid::OnPaint(wxPaintEvent&)
{
    // Before any drawing, so that the ring is part of this paint.
    if (HasFocus())
        ShowWhereKeysStart();
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    const wxRect box = GetUpdateRegion().GetBox();
    // The update region is in window coordinates, but Render works in unscrolled ones, to which
    // DoPrepareDC has shifted the drawing.
    Render(dc, wxRect(CalcUnscrolledPosition(box.GetTopLeft()), box.GetSize()));
}

void ThumbGrid::Render(wxDC& dc, const wxRect& area) const
{
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_rows.empty())
        return;

    const int columns = GetColumnCount();
    // Only rows that touch the area are drawn. With a row pitch of 113 and 4 columns, an area
    // starting at 230 gives (230 - 4) / 113 = row 2, so drawing starts at index 8.
    const long first = std::max(0, (area.GetTop() - kMargin) / m_rowPitch) * long(columns);
    const long last = std::min(long(m_rows.size()),
                               ((area.GetBottom() - kMargin) / m_rowPitch + 1) * long(columns));

    const bool focused = HasFocus();
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour selection = focused ? highlight : Blend(highlight, GetBackgroundColour());
    const wxColour selectedText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    dc.SetFont(GetFont());
    for (long index = first; index < last; ++index) {
        const Row& row = m_rows[index];
        const wxRect cell = CellRect(index);
        const int thumbX = cell.x + (kPitch - kThumbWidth) / 2;
        const int thumbY = cell.y + kThumbTop;
        const wxString shown = FitLabel(row.label, dc);
        const wxSize extent = dc.GetTextExtent(shown);
        const wxRect label(cell.x + (kPitch - extent.x) / 2 - 2, thumbY + kThumbHeight + kLabelGap,
                           extent.x + 4, m_labelHeight);
        if (row.selected) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(selection));
            dc.DrawRectangle(thumbX - 3, thumbY - 3, kThumbWidth + 6, kThumbHeight + 6);
            dc.DrawRectangle(label);
        }
        // An entry without a valid image number is drawn with its name alone.
        if (m_images && row.image >= 0 && row.image < m_images->GetImageCount()) {
            // Drawn from a passing copy: GTK keeps a drawing surface (32 KiB) with every bitmap
            // once drawn, which for ten thousand thumbnails would more than double their memory.
            const wxBitmap thumb = m_images->GetBitmap(row.image);
            // (The rectangle is in points: a bitmap for a doubled screen keeps its scale.)
            dc.DrawBitmap(thumb.GetSubBitmap(wxRect(thumb.GetLogicalSize())), thumbX, thumbY);
        }
        if (!row.mark.empty())
            DrawFailureSign(dc, thumbX + kThumbWidth, thumbY);
        // Without the focus the selection is paler, so the normal text colour is used on it.
        dc.SetTextForeground(row.selected && focused ? selectedText : text);
        dc.DrawText(shown, label.x + 2, label.y + 2);
        if (focused && index == m_focus) {
            // The whole entry, thumbnail and name, is ringed.
            const wxRect ring = wxRect(thumbX - 4, thumbY - 4, kThumbWidth + 8, kThumbHeight + 8)
                                    .Union(wxRect(label).Inflate(1));
            wxRendererNative::Get().DrawFocusRect(const_cast<ThumbGrid*>(this), dc, ring, 0);
        }
    }
    if (m_banding) {
        const wxRect band(m_bandStart, m_bandEnd);
        dc.SetPen(wxPen(highlight));
        // An alpha of 64 out of 255 lets the thumbnails show through the band.
        dc.SetBrush(wxBrush(wxColour(highlight.Red(), highlight.Green(), highlight.Blue(), 64)));
        dc.DrawRectangle(band);
    }
}

void ThumbGrid::OnSize(wxSizeEvent& event)
{
    // The number of columns may have changed: every cell moves.
    m_layoutRows = -1;
    UpdateLayout();
    Refresh();
    event.Skip();
}

// A press on an entry selects it; with Shift it extends from the anchor, with Ctrl and Shift it
// adds that range, and with Ctrl it toggles the entry. A press on empty ground starts a rubber
// band.
void ThumbGrid::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    const long index = HitTest(event.GetPosition());
    if (index < 0) {
        // A rubber band from here: Ctrl adds what it covers to the selection.
        if (!event.ControlDown() && !event.ShiftDown())
            SelectOnly(-1);
        // What was selected before the band, which SelectBand adds to what the band covers. It
        // stays all false without Ctrl.
        m_bandBase.assign(m_rows.size(), false);
        if (event.ControlDown())
            for (size_t row = 0; row < m_rows.size(); ++row)
                m_bandBase[row] = m_rows[row].selected;
        m_banding = true;
        // Kept in unscrolled coordinates, so the start stays on its place in the grid while the
        // view scrolls.
        m_bandStart = m_bandEnd = CalcUnscrolledPosition(event.GetPosition());
        // With the capture, motion and the button's release arrive even when the pointer has left
        // the window.
        if (!HasCapture())
            CaptureMouse();
        Refresh();
        return;
    }
    if (event.ShiftDown()) {
        MoveFocus(index, true, event.ControlDown());
    } else if (event.ControlDown()) {
        m_rows[index].selected = !m_rows[index].selected;
        m_focus = m_anchor = index;
        Refresh();
    } else {
        MoveFocus(index, false, false);
    }
}

void ThumbGrid::OnMotion(wxMouseEvent& event)
{
    if (m_banding) {
        // The release went unnoticed; the band must not follow a pointer with no button held.
        if (!event.LeftIsDown()) {
            EndBand();
            return;
        }
        // Past the top or the bottom the view scrolls along.
        const wxPoint at = event.GetPosition();
        if (at.y < 0 || at.y >= GetClientSize().y) {
            const int step = at.y < 0 ? -1 : 1;
            // One scroll step for each motion event, not below 0.
            Scroll(-1, std::max(0, GetViewStart().y + step));
        }
        // Converted after the scrolling, so the band reaches to where the pointer is now.
        m_bandEnd = CalcUnscrolledPosition(at);
        SelectBand();
        Refresh();
        return;
    }
    const long index = HitTest(event.GetPosition());
    // The tooltip is set only when the pointer changes entries.
    if (index != m_tipRow) {
        m_tipRow = index;
        if (index >= 0)
            SetToolTip(GetTipText(index));
        else
            UnsetToolTip();
    }
    event.Skip();
}

// Works the selection out afresh on each motion, so entries the band has drawn back from return to
// their earlier state. The two corners may be in any order, as wxRect sorts them.
void ThumbGrid::SelectBand()
{
    const wxRect band(m_bandStart, m_bandEnd);
    for (size_t row = 0; row < m_rows.size(); ++row)
        m_rows[row].selected =
            (row < m_bandBase.size() && m_bandBase[row]) || band.Intersects(CellRect(long(row)));
}

// Does nothing without a band, so the button's release, a lost capture and the destructor can all
// call it. The selection stays as the band left it.
void ThumbGrid::EndBand()
{
    if (!m_banding)
        return;
    m_banding = false;
    m_bandBase.clear();
    // After a lost capture there is nothing left to release.
    if (HasCapture())
        ReleaseMouse();
    Refresh();
}

void ThumbGrid::OnLeftUp(wxMouseEvent& event)
{
    EndBand();
    event.Skip();
}

void ThumbGrid::OnDoubleClick(wxMouseEvent& event)
{
    SetFocus();
    const long index = HitTest(event.GetPosition());
    if (index < 0)
        return;  // the first click has done what a click on the empty grid does
    MoveFocus(index, false, false);
    ActivateItem(index);
}

void ThumbGrid::OnRightDown(wxMouseEvent& event)
{
    SetFocus();
    const long index = HitTest(event.GetPosition());
    // A file manager's way: the entry under the pointer joins nothing, it becomes the
    // selection unless it is part of it already.
    if (index >= 0 && !m_rows[index].selected)
        MoveFocus(index, false, false);
    else if (index >= 0)
        m_focus = index;
    Refresh();
    // Sent with -1 for a click on empty ground.
    SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, index);
}

void ThumbGrid::OnContextMenu(wxContextMenuEvent& event)
{
    // The menu key or Shift+F10: the menu of the focused entry (a right-click sends its own).
    if (event.GetPosition() != wxDefaultPosition) {
        event.Skip();
        return;
    }
    // As with a right-click, the menu's entry must be part of the selection.
    if (IsValid(m_focus) && !m_rows[m_focus].selected)
        MoveFocus(m_focus, false, false);
    SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, IsValid(m_focus) ? m_focus : -1);
}

// Navigation keys work out a target and share the move at the end; the other cases return by
// themselves. Without a focused entry `from` is -1, so Right, Up and Down go to the first entry
// and Left goes nowhere.
void ThumbGrid::OnKeyDown(wxKeyEvent& event)
{
    const long count = long(m_rows.size());
    const long columns = GetColumnCount();
    // The whole rows that fit, at least one: a view 400 high with a row pitch of 113 and 4 columns
    // gives 3 * 4 = 12 entries.
    const long page = columns * std::max(1, GetClientSize().y / m_rowPitch);
    const long from = IsValid(m_focus) ? m_focus : -1;
    long to;
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
        to = from - 1;
        break;
    case WXK_RIGHT:
        to = from + 1;
        break;
    case WXK_UP:
        to = from < 0 ? 0 : from - columns;
        break;
    case WXK_DOWN:
        to = from < 0 ? 0 : from + columns;
        break;
    case WXK_PAGEUP:
        // Stops in the top row of the same column: from 5, with a page of 12 and 4 columns, it
        // goes to 1.
        to = std::max(from - page, from < 0 ? 0L : from % columns);
        break;
    case WXK_PAGEDOWN:
        // Stops at the last entry. In an empty grid this is -1, which the check at the end turns
        // away.
        to = std::min(from + page, count - 1);
        break;
    case WXK_HOME:
        to = 0;
        break;
    case WXK_END:
        to = count - 1;
        break;
    case WXK_SPACE:
        // Ctrl+Space toggles the focused entry. Space alone selects just that one, and Shift+Space
        // selects from the anchor to it.
        if (event.ControlDown() && IsValid(from)) {
            m_rows[from].selected = !m_rows[from].selected;
            m_anchor = from;
            RefreshItem(from);
        } else if (IsValid(from)) {
            MoveFocus(from, event.ShiftDown(), false);
        }
        return;
    case 'A':
        if (event.ControlDown()) {
            SelectRange(0, count - 1);
            Refresh();
            return;
        }
        event.Skip();
        return;
    case WXK_TAB:
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Without a focused entry this is -1, and ActivateItem does nothing.
        ActivateItem(from);
        return;
    default:
        // Delete, BackSpace and the rest: for the window to act on, as a list control's keys.
        if (!SendListEvent(wxEVT_LIST_KEY_DOWN, from, event.GetKeyCode()))
            event.Skip();
        return;
    }
    // The focus stays when there is no entry to go to: with 10 entries in 4 columns, Down from 7
    // would be 11.
    if (to < 0 || to >= count)
        return;  // nothing further that way
    // Ctrl moves the focus alone, Shift extends the selection, and Shift wins when both are held.
    MoveFocus(to, event.ShiftDown(), event.ControlDown() && !event.ShiftDown());
}

void ThumbGrid::OnFocusChanged(wxFocusEvent& event)
{
    if (event.GetEventType() == wxEVT_SET_FOCUS)
        ShowWhereKeysStart();
    // The ring and the selection's colours depend on the focus, so both gaining and losing it
    // redraw.
    Refresh();
    event.Skip();
}

void ThumbGrid::ShowWhereKeysStart()
{
    // A focused grid without a focused entry (focus came to it, or it had the focus while it
    // was empty) shows where the keys start: the first entry in view, ringed, the selection
    // left as it is.
    if (IsValid(m_focus) || m_rows.empty())
        return;
    // With a view scrolled by 320 pixels, a row pitch of 113 and 4 columns this is 2 * 4 = 8. A
    // row partly scrolled off still counts as in view.
    const long firstInView = long((GetViewStart().y * kScrollUnit) / m_rowPitch) * GetColumnCount();
    // Limited to the last entry. The anchor is set too, so that Shift with an arrow key extends
    // from here.
    m_focus = m_anchor = std::min(firstInView, long(m_rows.size()) - 1);
}
