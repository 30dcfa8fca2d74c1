// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid of the main window: thumbnails with their names under them, filling each
// row from left to right and scrolling vertically, with selection by mouse and keyboard.
#pragma once

#include <memory>
#include <vector>

#include <wx/dc.h>
#include <wx/imaglist.h>
#include <wx/listbase.h>
#include <wx/scrolwin.h>

#include "ui/grid_accessible.h"

class CItem;

// Rows are addressed by index, as in a list control, and carry a label, an image of the image
// list and the list entry they show. Adding a row or changing one redraws only that cell, and
// the scrolled size is brought up to date once per turn of the event loop, so filling the grid
// costs the same per row at the tenth row and at the ten-thousandth; painting draws only the
// rows in view.
class ThumbGrid : public wxScrolled<wxWindow>, public IAccessibleList {
public:
    // Horizontal distance between two thumbnails.
    static constexpr int kPitch = 115;

    ThumbGrid(wxWindow* parent, wxWindowID id, long style = wxBORDER_SIMPLE);
    ~ThumbGrid() override;

    // The grid owns `images` from now on; image i is drawn for the rows that name it.
    void AssignImageList(wxImageList* images);
    wxImageList* GetImageList() const { return m_images.get(); }

    int GetItemCount() const { return int(m_rows.size()); }
    // Inserts a row at `index` (appending when it is the row count); returns its index, or -1
    // for an index past the end.
    long InsertItem(long index, const wxString& label, int image);
    void DeleteAllItems();
    wxString GetItemText(long index) const;
    // The list entry the row shows; null for an index out of range or a row without one. The
    // grid does not own it.
    CItem* GetEntry(long index) const;
    // Makes the row show `entry`; false for an index out of range.
    bool SetEntry(long index, CItem* entry);
    // Shows image `image` for the row; the selected image is ignored (there is one look).
    bool SetItemImage(long index, int image, int selectedImage = -1);
    // Marks the row as failed, with a sign on its thumbnail and `reason` in its tooltip; an
    // empty reason takes the mark away. False for an index out of range.
    bool SetMark(long index, const wxString& reason);
    // The row's reason, empty when it has no mark.
    wxString GetMark(long index) const;
    // The tooltip the row shows: its name, and its reason when it is marked.
    wxString GetTipText(long index) const;

    // wxLIST_STATE_SELECTED and wxLIST_STATE_FOCUSED, as a list control takes them.
    bool SetItemState(long index, long state, long stateMask);
    long GetItemState(long index, long stateMask) const;
    // The next row after `index` (from the first when -1) with every bit of `state`, or -1.
    // Only wxLIST_NEXT_ALL is supported for `geometry`.
    long GetNextItem(long index, int geometry = wxLIST_NEXT_ALL,
                     int state = wxLIST_STATE_DONTCARE) const;
    int GetSelectedItemCount() const;

    // Scrolls the least needed to show the whole row.
    void EnsureVisible(long index);
    // Whether the view shows the end of the grid (or is about to, following an append): what
    // decides whether a growing list is followed.
    bool ShowsEnd() const;
    // Opens the row as Enter and a double-click do: a wxEVT_LIST_ITEM_ACTIVATED event with
    // the row's index goes to the grid's handlers and up to its parents.
    void ActivateItem(long index);
    // The row's whole cell (thumbnail and name) in client coordinates.
    bool GetItemRect(long index, wxRect& rect) const;
    // The row under a client position, or -1.
    long HitTest(const wxPoint& point) const;
    // Thumbnails per row at the current width (at least one).
    int GetColumnCount() const;
    // Distance between two rows of thumbnails.
    int GetRowPitch() const { return m_rowPitch; }
    // Draws the cells that meet `area` (in unscrolled coordinates) onto `dc`, whose origin is
    // the grid's unscrolled origin; what the grid paints on the screen.
    void Render(wxDC& dc, const wxRect& area) const;
    // The label as drawn under the thumbnail: shortened with an ellipsis when it is too wide.
    wxString GetShownLabel(long index) const;

    // What assistive technologies read and do (thumb_grid_accessible.cpp): the rows' names,
    // selection and focus; activating a row selects it alone and sends
    // wxEVT_LIST_ITEM_ACTIVATED, as a list control does.
    int GetAccessibleCount() const override { return GetItemCount(); }
    wxString GetAccessibleName(int index) const override { return GetItemText(index); }
    bool IsAccessibleSelected(int index) const override;
    int GetAccessibleFocus() const override;
    void SetAccessibleSelected(int index, bool selected) override;
    void SetAccessibleFocus(int index) override;
    void ActivateAccessible(int index) override;
    bool GetAccessibleRect(int index, wxRect& screenRect) const override;
    int GetAccessibleIndexAt(const wxPoint& screenPoint) const override;
    GridAccessible& GetAccessible() { return *m_accessible; }

private:
    struct Row {
        wxString label;
        int image;
        CItem* entry;
        bool selected;
        wxString mark;  // why its conversion failed; empty: no mark
    };

    bool IsValid(long index) const { return index >= 0 && index < long(m_rows.size()); }
    wxRect CellRect(long index) const;  // in unscrolled coordinates
    void RefreshItem(long index);
    // Brings the scrolled size up to date with the row count, once the current batch of
    // changes is over.
    void ScheduleLayout();
    void UpdateLayout();
    void ScrollToShow(long index);
    void SelectOnly(long index);
    void SelectRange(long from, long to);
    // Moves the focus row as a key or a click does, selecting as the modifiers say.
    void MoveFocus(long index, bool extend, bool keepSelection);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocusChanged(wxFocusEvent& event);
    void ShowWhereKeysStart();
    void OnLeftUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    // Sends a list event of `type` for `index` (-1: none) to the handlers; true when handled.
    bool SendListEvent(wxEventType type, long index, int keyCode = 0);
    // The rows whose cells meet the rubber band, added to those selected when it began.
    void SelectBand();
    void EndBand();

    std::unique_ptr<wxImageList> m_images;
    std::vector<Row> m_rows;
    int m_rowPitch = 0;
    int m_labelHeight = 0;
    long m_focus = -1;   // the row the keyboard moves from
    long m_anchor = -1;  // where a Shift selection starts
    long m_tipRow = -1;  // the row whose name the tooltip holds
    long m_showAfterLayout = -1;
    bool m_layoutPending = false;
    int m_layoutRows = 0;  // the rows of thumbnails the scrolled size was made for
    // The rubber band, in unscrolled coordinates, while the mouse drags one over the grid.
    bool m_banding = false;
    wxPoint m_bandStart, m_bandEnd;
    std::vector<bool> m_bandBase;  // the selection when the band began (Ctrl), else none
    std::unique_ptr<GridAccessible> m_accessible;
};
