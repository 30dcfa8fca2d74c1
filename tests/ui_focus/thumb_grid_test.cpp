// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid: where cells go, what a cell shows, and selection by mouse and keyboard.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "core/item.h"
#include "ui/thumb_grid.h"

namespace {

// Runs a real ThumbGrid inside a shown frame and checks its geometry, painting, selection and
// tooltips through its public calls. SetUp builds the frame, the grid and an image list holding
// one plain red thumbnail; the tests add rows, send synthetic events through Click and Key, and
// read the outcome back with Selected and the grid's getters. The painting tests draw into a
// bitmap with Render and sample pixels at offsets worked out from the 100 by 80 thumbnail, kPitch
// and a top margin of 4 pixels, so a change of layout has to be followed here.
class ThumbGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, wxSize(520, 400));
        m_grid = new ThumbGrid(m_frame, wxID_ANY);
        auto* images = new wxImageList(100, 80, true, 1);
        wxImage red(100, 80);
        red.SetRGB(wxRect(0, 0, 100, 80), 255, 0, 0);
        images->Add(wxBitmap(red));
        m_grid->AssignImageList(images);
        m_frame->Show();
        // A shown window may get its real size only once events are handled. This pumps them until
        // the client area is 200 pixels high, for at most 100 rounds with 5 ms pauses, then goes
        // on with whatever size there is.
        for (int i = 0; i < 100 && m_grid->GetClientSize().y < 200; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }
    void TearDown() override
    {
        // Destroy queues a top-level window for deletion, and the yield lets that happen before
        // the next test builds its own frame. The grid is a child and goes with it.
        m_frame->Destroy();
        wxYield();
    }

    void Fill(int count, const wxString& prefix = "img")
    {
        // Rows are appended at the current count, so a second call continues after the first,
        // though its names start again from number 0.
        for (int i = 0; i < count; ++i)
            m_grid->InsertItem(m_grid->GetItemCount(), wxString::Format("%s%d.jpg", prefix, i), 0);
        wxYield();
    }
    std::set<long> Selected() const
    {
        std::set<long> rows;
        // The search starts after the row it is given: -1 makes row 0 the first candidate, and
        // passing the last hit back continues from there until -1 says there are no more.
        for (long row = m_grid->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = m_grid->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.insert(row);
        return rows;
    }
    void Click(long row, bool ctrl = false, bool shift = false)
    {
        wxRect rect;
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // keeps running.
        ASSERT_TRUE(m_grid->GetItemRect(row, rect));
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        // The rectangle and the event position are both relative to the visible client area, so
        // the row has to be scrolled into view. The offset (50, 40) falls on the thumbnail.
        event.SetPosition(rect.GetPosition() + wxPoint(50, 40));
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
    }
    void Key(int code, bool ctrl = false, bool shift = false)
    {
        // The event goes straight to the grid's handlers, so the grid need not hold the real
        // keyboard focus.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
    }

    wxFrame* m_frame = nullptr;
    ThumbGrid* m_grid = nullptr;
};

TEST_F(ThumbGridTest, FillsRowsLeftToRightAndScrollsOnlyVertically)
{
    Fill(40);
    const int columns = m_grid->GetColumnCount();
    ASSERT_GE(columns, 3);
    EXPECT_LE(columns * ThumbGrid::kPitch, m_grid->GetClientSize().x);
    wxRect first, rect;
    ASSERT_TRUE(m_grid->GetItemRect(0, first));
    for (long i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m_grid->GetItemRect(i, rect));
        EXPECT_EQ(rect.x - first.x, i % columns * ThumbGrid::kPitch);
        EXPECT_EQ(rect.y - first.y, i / columns * m_grid->GetRowPitch());
    }
    // Forty thumbnails do not fit: the grid scrolls down, never sideways.
    EXPECT_EQ(m_grid->GetVirtualSize().x, m_grid->GetClientSize().x);
    EXPECT_GT(m_grid->GetVirtualSize().y, m_grid->GetClientSize().y);
    m_grid->EnsureVisible(39);
    wxYield();
    EXPECT_GT(m_grid->GetViewStart().y, 0);
    EXPECT_EQ(m_grid->GetViewStart().x, 0);
    ASSERT_TRUE(m_grid->GetItemRect(39, rect));
    EXPECT_TRUE(wxRect(m_grid->GetClientSize()).Contains(rect));
    // HitTest has to undo what GetItemRect did, here with the view scrolled, where forgetting the
    // scroll offset on either side would give another row.
    EXPECT_EQ(m_grid->HitTest(rect.GetPosition() + wxPoint(50, 40)), 39);
}

TEST_F(ThumbGridTest, EachRowKeepsItsEntryAsRowsAreInsertedBeforeIt)
{
    CItem first, second, inserted;
    Fill(2);
    EXPECT_EQ(m_grid->GetEntry(0), nullptr);  // a new row shows no entry yet
    ASSERT_TRUE(m_grid->SetEntry(0, &first));
    ASSERT_TRUE(m_grid->SetEntry(1, &second));
    // Inserting at the front moves the entries of `first` and `second` from rows 0 and 1 to rows 1
    // and 2. The entries are compared by address.
    ASSERT_EQ(m_grid->InsertItem(0, "inserted.jpg", 0), 0);
    ASSERT_TRUE(m_grid->SetEntry(0, &inserted));
    EXPECT_EQ(m_grid->GetEntry(0), &inserted);
    EXPECT_EQ(m_grid->GetEntry(1), &first);
    EXPECT_EQ(m_grid->GetEntry(2), &second);
    // There are three rows now, so 3 is one past the end: setting is refused and reading gives
    // null, as it does for -1.
    EXPECT_FALSE(m_grid->SetEntry(3, &first));
    EXPECT_EQ(m_grid->GetEntry(3), nullptr);
    EXPECT_EQ(m_grid->GetEntry(-1), nullptr);
    m_grid->DeleteAllItems();
    EXPECT_EQ(m_grid->GetEntry(0), nullptr);
}

TEST_F(ThumbGridTest, NameSitsCentredRightUnderItsThumbnail)
{
    const wxString longName = "a_holiday_photograph_without_any_spaces_in_its_name_0001.jpg";
    m_grid->InsertItem(0, "img0.jpg", 0);
    m_grid->InsertItem(1, longName, 0);
    wxYield();
    wxBitmap canvas(m_grid->GetClientSize().x, 2 * m_grid->GetRowPitch());
    {
        // The inner block ends the DC before the bitmap is read, because a bitmap should not be
        // converted while it is still selected into a DC.
        wxMemoryDC dc(canvas);
        m_grid->Render(dc, wxRect(canvas.GetSize()));
    }
    const wxImage shot = canvas.ConvertToImage();
    const wxColour background = m_grid->GetBackgroundColour();
    for (long row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        wxRect cell;
        m_grid->GetItemRect(row, cell);
        // GetItemRect counts from the visible area but the canvas is painted from the grid's
        // origin, so the scroll offset is added back.
        cell.Offset(m_grid->CalcUnscrolledPosition(wxPoint(0, 0)));
        // The thumbnail: centred in its 115 pixels, from 4 pixels below the cell's top.
        const int left = cell.x + (ThumbGrid::kPitch - 100) / 2, top = cell.y + 4;
        EXPECT_EQ(shot.GetRed(left, top), 255);
        EXPECT_EQ(shot.GetGreen(left + 99, top + 79), 0);
        // The pixel just left of the thumbnail must be background. Together with the red corner
        // beside it, this pins the left edge to the exact column.
        EXPECT_EQ(wxColour(shot.GetRed(left - 1, top), shot.GetGreen(left - 1, top),
                           shot.GetBlue(left - 1, top)),
                  background);
        // The name's ink: under the thumbnail within a line's height, centred on it.
        int inkLeft = cell.GetRight(), inkRight = cell.x, inkTop = cell.GetBottom(), inkBottom = 0;
        for (int y = top + 80; y <= cell.GetBottom(); ++y)
            for (int x = cell.x; x <= cell.GetRight(); ++x)
                if (wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) !=
                    background) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
        ASSERT_LT(inkLeft, inkRight);
        EXPECT_LE(inkTop - (top + 80), 8);
        EXPECT_LE(inkBottom - (top + 80), m_grid->GetCharHeight() + 8);
        // The tolerance leaves room for letter shapes that do not fill their advance width evenly.
        EXPECT_NEAR((inkLeft + inkRight) / 2.0, left + 50, 2.5);
        EXPECT_GT(inkLeft, cell.x);
        EXPECT_LT(inkRight, cell.GetRight());
    }
    // A long name is shortened with an ellipsis; the tooltip has all of it.
    EXPECT_TRUE(m_grid->GetShownLabel(1).EndsWith("..."));
    EXPECT_LT(m_grid->GetShownLabel(1).length(), longName.length());
    EXPECT_EQ(m_grid->GetShownLabel(0), "img0.jpg");
    wxRect rect;
    m_grid->GetItemRect(1, rect);
    wxMouseEvent motion(wxEVT_MOTION);
    // The thumbnail ends 84 pixels below the cell's top, so 90 puts the pointer on the name.
    motion.SetPosition(rect.GetPosition() + wxPoint(50, 90));
    m_grid->ProcessWindowEvent(motion);
    ASSERT_TRUE(m_grid->GetToolTip());
    EXPECT_EQ(m_grid->GetToolTipText(), longName);
}

TEST_F(ThumbGridTest, SelectsByMouseAndKeyboardLikeAList)
{
    Fill(12);
    const long columns = m_grid->GetColumnCount();
    struct Step {
        const char* what;
        bool mouse;
        int target;  // a row for the mouse, a key code for the keyboard
        bool ctrl, shift;
        std::set<long> selected;
    };
    // The steps run in order on one grid, each starting from the selection, focus and range start
    // left by the one before, so they cannot be reordered or dropped alone. Row 2 starts the
    // shift-click range although the click before has just deselected it. With four columns, the
    // "down" step goes from 3 to 7, ctrl-down moves the focus to 11 while 7 stays selected, and
    // ctrl-space gives {7, 11}. Row 3 + 2 * columns must exist among the twelve, so the frame may
    // not be wide enough for five columns.
    const std::vector<Step> steps = {
        {"click", true, 2, false, false, {2}},
        {"ctrl-click adds", true, 5, true, false, {2, 5}},
        {"ctrl-click again takes away", true, 2, true, false, {5}},
        {"shift-click selects from the last click", true, 7, false, true, {2, 3, 4, 5, 6, 7}},
        {"ctrl-shift-click adds a range", true, 0, true, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"click keeps only one", true, 3, false, false, {3}},
        {"right moves the selection", false, WXK_RIGHT, false, false, {4}},
        {"shift-left extends it", false, WXK_LEFT, false, true, {3, 4}},
        {"down moves a whole row", false, WXK_DOWN, false, false, {3 + columns}},
        {"ctrl-down moves without selecting", false, WXK_DOWN, true, false, {3 + columns}},
        {"ctrl-space picks the focused row",
         false,
         WXK_SPACE,
         true,
         false,
         {3 + columns, 3 + 2 * columns}},
        {"end", false, WXK_END, false, false, {11}},
        {"home with shift", false, WXK_HOME, false, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.mouse)
            Click(step.target, step.ctrl, step.shift);
        else
            Key(step.target, step.ctrl, step.shift);
        EXPECT_EQ(Selected(), step.selected);
    }
    EXPECT_EQ(m_grid->GetSelectedItemCount(), 12);
    // The list's calls for the same thing.
    m_grid->SetItemState(4, 0, wxLIST_STATE_SELECTED);
    // The search begins after row 3, finds row 4 just deselected and stops at 5.
    EXPECT_EQ(m_grid->GetNextItem(3, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 5);
    // The last step moved the focus from row 11 to row 0, and changing row 4's selection left it
    // there.
    EXPECT_EQ(m_grid->GetItemState(11, wxLIST_STATE_FOCUSED), 0);
    EXPECT_EQ(m_grid->GetItemState(0, wxLIST_STATE_FOCUSED), wxLIST_STATE_FOCUSED);
}

}  // namespace

// A failed row shows a sign on its thumbnail's top right corner and its reason in its tooltip,
// until the mark is taken away.
TEST_F(ThumbGridTest, AMarkedRowShowsASignAndItsReason)
{
    Fill(2);
    ASSERT_TRUE(m_grid->SetMark(0, "png: cut short"));
    EXPECT_FALSE(m_grid->SetMark(2, "no such row"));
    // Paints the grid afresh on each call, so the same spots can be compared with and without the
    // mark. It returns four colours: two for row 0, then two for row 1.
    const auto pixelsAtSign = [&] {
        wxBitmap canvas(m_grid->GetClientSize().x, m_grid->GetRowPitch() + 8);
        {
            wxMemoryDC dc(canvas);
            m_grid->Render(dc, wxRect(canvas.GetSize()));
        }
        const wxImage shot = canvas.ConvertToImage();
        std::vector<wxColour> seen;
        for (long row = 0; row < 2; ++row) {
            wxRect cell;
            m_grid->GetItemRect(row, cell);
            // The sign's disc, and its white mark in the middle.
            const int right = cell.x + (ThumbGrid::kPitch - 100) / 2 + 100, top = cell.y + 4;
            for (const wxPoint& at : {wxPoint(right - 4, top + 9), wxPoint(right - 9, top + 7)})
                seen.emplace_back(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y),
                                  shot.GetBlue(at.x, at.y));
        }
        return seen;
    };
    // Row 1 has no mark and must show the bare red thumbnail at both spots.
    EXPECT_EQ(pixelsAtSign(),
              (std::vector<wxColour>{wxColour(211, 47, 47), *wxWHITE, *wxRED, *wxRED}));
    wxRect rect;
    m_grid->GetItemRect(0, rect);
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(rect.GetPosition() + wxPoint(50, 40));
    m_grid->ProcessWindowEvent(motion);
    EXPECT_EQ(m_grid->GetToolTipText(), "img0.jpg\nFailed: png: cut short");

    // No mouse motion follows this call, so the next check passes only if SetMark itself brings
    // the tooltip up to date.
    m_grid->SetMark(0, wxEmptyString);
    EXPECT_EQ(m_grid->GetToolTipText(), "img0.jpg");  // the tooltip in view follows the mark
    EXPECT_EQ(pixelsAtSign(), (std::vector<wxColour>(4, *wxRED)));
}

namespace {

// Focus coming to a grid without a focused entry puts it on the first entry in view, ringed
// whole (thumbnail and name), without selecting anything.
TEST_F(ThumbGridTest, FocusShowsWhereTheKeysStartAndRingsTheWholeEntry)
{
    Fill(40);
    m_grid->EnsureVisible(20);
    wxYield();
    // The view start counts scroll steps of 16 pixels. Dividing the pixels by the row pitch rounds
    // down to the topmost line, even one partly cut off, and multiplying by the columns gives that
    // line's first row.
    const long firstInView =
        m_grid->GetViewStart().y * 16 / m_grid->GetRowPitch() * m_grid->GetColumnCount();
    m_frame->Raise();
    m_grid->SetFocus();
    // The window system may grant focus late, so this waits for it for up to 50 rounds with 5 ms
    // pauses.
    for (int i = 0; i < 50 && !m_grid->HasFocus(); ++i) {
        wxYield();
        wxMilliSleep(5);
    }
    ASSERT_TRUE(m_grid->HasFocus());
    m_grid->Refresh();
    m_grid->Update();
    EXPECT_EQ(m_grid->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), firstInView);
    EXPECT_EQ(m_grid->GetSelectedItemCount(), 0);

    wxRect cell;
    ASSERT_TRUE(m_grid->GetItemRect(firstInView, cell));
    const wxPoint unscrolled = m_grid->CalcUnscrolledPosition(cell.GetPosition());
    wxBitmap canvas(m_grid->GetClientSize().x, m_grid->GetRowPitch());
    {
        wxMemoryDC dc(canvas);
        // Shifting the origin puts the entry's top left corner at (0, 0) of the canvas, so the
        // loops below can use coordinates within the cell.
        dc.SetDeviceOrigin(-unscrolled.x, -unscrolled.y);
        m_grid->Render(dc, wxRect(unscrolled, canvas.GetSize()));
    }
    const wxImage shot = canvas.ConvertToImage();
    const wxColour background = m_grid->GetBackgroundColour();
    // The ring passes above the thumbnail and beside it, not only round the name.
    const auto marked = [&](int x, int y) {
        return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) != background;
    };
    // Within the few pixels round the thumbnail: a dotted line along its top and its left.
    const int thumbLeft = (ThumbGrid::kPitch - 100) / 2;
    int above = 0, beside = 0;
    // The best single line counts, not the sum of all four: a dotted line colours only some of its
    // 100 pixels, while scattered pixels over several lines must not pass for one.
    for (int y = 0; y < 4; ++y) {
        int line = 0;
        for (int x = thumbLeft; x < thumbLeft + 100; ++x)
            line += marked(x, y);
        above = std::max(above, line);
    }
    // The same search turned on its side: columns 2 to 6 left of the thumbnail, over its 80 lines.
    for (int x = thumbLeft - 5; x < thumbLeft; ++x) {
        int line = 0;
        for (int y = 4; y < 84; ++y)
            line += marked(x, y);
        beside = std::max(beside, line);
    }
    EXPECT_GT(above, 20);
    EXPECT_GT(beside, 20);
}

}  // namespace
