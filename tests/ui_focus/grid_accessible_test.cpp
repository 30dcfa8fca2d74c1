// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid as assistive technologies read it through ATK, in the process: the
// object GTK hands out for the grid's widget, its entries, their states, the selection
// interface, the activate action and the reports a screen reader follows.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include "ui/thumb_grid.h"

namespace {

// Counts the signals an object emits: Bump for a signal without arguments, BumpOne for one
// with one, BumpTwo for one with two.
struct SignalCount {
    // Runs on for the whole test and is not reset, so the expected counts are totals since the
    // handler was connected.
    int count = 0;
    // GObject passes the emitting object first and the connect call's data last; here the data is
    // the SignalCount itself.
    static void Bump(gpointer, gpointer data) { ++static_cast<SignalCount*>(data)->count; }
    // The parameter count has to match the signal's, or the data pointer would be taken from the
    // wrong argument.
    static void BumpOne(gpointer, gpointer, gpointer data) { Bump(nullptr, data); }
    static void BumpTwo(gpointer, gpointer, gboolean, gpointer data) { Bump(nullptr, data); }
};

// Puts a real grid in a shown frame and looks at it from two sides: Entry, Has and SelectedEntries
// go through ATK, SelectedRows through the list control's own calls. A test acts on one side and
// checks the other. Reports and activation arrive late, so Settle comes before they are checked.
class AccessibleGrid : public testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, wxSize(520, 400));
        m_grid = new ThumbGrid(m_frame, wxID_ANY);
        m_frame->Show();
        // Layout comes through the event loop. This waits until the grid is at least 200 pixels
        // high, for 100 turns of 5 ms at the most, then goes on either way.
        for (int i = 0; i < 100 && m_grid->GetClientSize().y < 200; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }
    void TearDown() override
    {
        m_frame->Destroy();
        // Destroy leaves the deletion of a frame to the event loop; this turn lets it happen
        // before the next test. The grid goes with its parent.
        wxYield();
    }

    void Fill(int count)
    {
        // Rows are appended, but the names start at photo0.jpg again on each call.
        for (int i = 0; i < count; ++i)
            m_grid->InsertItem(m_grid->GetItemCount(), wxString::Format("photo%d.jpg", i), -1);
        Settle();
    }
    // Lets the grid and its accessible object catch up with what was done.
    void Settle()
    {
        wxYield();
        m_grid->GetAccessible().Flush();
    }
    // What GTK hands to the accessibility bridge for the grid.
    AtkObject* List() const { return gtk_widget_get_accessible(m_grid->m_wxwindow); }
    // Returns a borrowed pointer, or null for an index without an entry. It is good only while the
    // grid keeps that object, so a test that needs it beyond a change of rows must take its own
    // reference.
    AtkObject* Entry(int index) const
    {
        AtkObject* child = atk_object_ref_accessible_child(List(), index);
        if (child)
            g_object_unref(child);  // the list keeps it
        return child;
    }
    bool Has(AtkObject* object, AtkStateType state) const
    {
        // The state set comes with a reference of its own, released below once the answer is
        // copied out.
        AtkStateSet* states = atk_object_ref_state_set(object);
        const bool has = atk_state_set_contains_state(states, state);
        g_object_unref(states);
        return has;
    }
    // Asks for each entry in turn and so has their objects made; it would spoil a test that counts
    // entry objects.
    std::set<int> SelectedEntries() const
    {
        std::set<int> rows;
        for (int i = 0; i < atk_object_get_n_accessible_children(List()); ++i)
            if (Has(Entry(i), ATK_STATE_SELECTED))
                rows.insert(i);
        return rows;
    }
    std::set<long> SelectedRows() const
    {
        std::set<long> rows;
        // The search begins after the given row: -1 starts at the first one, and -1 comes back
        // when no selected row is left.
        for (long row = m_grid->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = m_grid->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.insert(row);
        return rows;
    }
    void Click(long row, bool ctrl = false)
    {
        wxRect rect;
        ASSERT_TRUE(m_grid->GetItemRect(row, rect));
        // Handed straight to the grid's handlers, so the real pointer stays out of it. The offset
        // (50, 40) lands inside the entry's cell.
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(rect.GetPosition() + wxPoint(50, 40));
        event.SetControlDown(ctrl);
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
    }
    void Key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
    }

    wxFrame* m_frame = nullptr;
    ThumbGrid* m_grid = nullptr;
};

TEST_F(AccessibleGrid, IsAListOfItsEntriesByFileName)
{
    Fill(5);
    AtkObject* list = List();
    ASSERT_TRUE(list);
    EXPECT_EQ(list, m_grid->GetAccessible().GetNativeObject());
    EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_LIST);
    EXPECT_TRUE(ATK_IS_SELECTION(list));
    EXPECT_TRUE(Has(list, ATK_STATE_MANAGES_DESCENDANTS));
    EXPECT_TRUE(Has(list, ATK_STATE_MULTISELECTABLE));
    EXPECT_TRUE(Has(list, ATK_STATE_FOCUSABLE));
    ASSERT_EQ(atk_object_get_n_accessible_children(list), 5);
    for (int i = 0; i < 5; ++i) {
        AtkObject* entry = Entry(i);
        ASSERT_TRUE(entry);
        EXPECT_EQ(atk_object_get_name(entry), "photo" + std::to_string(i) + ".jpg");
        EXPECT_EQ(atk_object_get_role(entry), ATK_ROLE_LIST_ITEM);
        EXPECT_EQ(atk_object_get_parent(entry), list);
        EXPECT_EQ(atk_object_get_index_in_parent(entry), i);
        EXPECT_EQ(Entry(i), entry) << "one object per entry";
        for (AtkStateType state :
             {ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
            EXPECT_TRUE(Has(entry, state)) << i << " " << atk_state_type_get_name(state);
        EXPECT_FALSE(Has(entry, ATK_STATE_SELECTED));
        int x, y, width, height;
        atk_component_get_extents(ATK_COMPONENT(entry), &x, &y, &width, &height, ATK_XY_SCREEN);
        wxRect cell;
        m_grid->GetItemRect(i, cell);
        // The extents were asked for in screen coordinates while GetItemRect counts from the
        // client area, hence the conversion.
        EXPECT_EQ(wxRect(x, y, width, height),
                  wxRect(m_grid->ClientToScreen(cell.GetPosition()), cell.GetSize()));
    }
    EXPECT_FALSE(atk_object_ref_accessible_child(list, 5));
}

TEST_F(AccessibleGrid, EntriesFollowTheSelectionAndFocusMadeInTheWindow)
{
    Fill(6);
    AtkObject* list = List();
    SignalCount selectionReports, focusReports, entryReports;
    g_signal_connect(list, "selection-changed", G_CALLBACK(SignalCount::Bump), &selectionReports);
    g_signal_connect(list, "active-descendant-changed", G_CALLBACK(SignalCount::BumpOne),
                     &focusReports);
    // The detail "selected" filters the signal, so changes of the entry's other states are not
    // counted.
    g_signal_connect(Entry(3), "state-change::selected", G_CALLBACK(SignalCount::BumpTwo),
                     &entryReports);
    // Without the keyboard focus in the grid, no entry could be reported as focused further down.
    m_grid->SetFocus();
    Settle();

    Click(1);
    // Control adds 3 to the selected 1. Both clicks fall before one Settle, so they share a single
    // selection report.
    Click(3, true);
    Settle();
    EXPECT_EQ(SelectedEntries(), (std::set<int>{1, 3}));
    EXPECT_EQ(selectionReports.count, 1) << "one report for a turn's changes";
    EXPECT_EQ(entryReports.count, 1);
    Key(WXK_RIGHT);  // the focus moves on from 3 and selects 4 alone
    Settle();
    EXPECT_EQ(SelectedEntries(), (std::set<int>{4}));
    EXPECT_EQ(selectionReports.count, 2);
    // Entry 3 has changed twice by now: selected by the click, deselected by the key.
    EXPECT_EQ(entryReports.count, 2);
    ASSERT_TRUE(m_grid->HasFocus());
    EXPECT_TRUE(Has(Entry(4), ATK_STATE_FOCUSED));
    EXPECT_FALSE(Has(Entry(3), ATK_STATE_FOCUSED));
    EXPECT_GE(focusReports.count, 2);

    // Selected by the program, as Add and Remove do.
    m_grid->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Settle();
    EXPECT_EQ(SelectedEntries(), (std::set<int>{0, 4}));
    EXPECT_EQ(selectionReports.count, 3);
}

TEST_F(AccessibleGrid, TheSelectionInterfaceSelectsInTheWindow)
{
    Fill(6);
    AtkSelection* selection = ATK_SELECTION(List());
    EXPECT_TRUE(atk_selection_add_selection(selection, 2));
    EXPECT_TRUE(atk_selection_add_selection(selection, 5));
    EXPECT_FALSE(atk_selection_add_selection(selection, 6));
    // Read without Settle: selecting through the interface takes effect at once. The refused index
    // 6, one past the last entry, has changed nothing.
    EXPECT_EQ(SelectedRows(), (std::set<long>{2, 5}));
    EXPECT_EQ(atk_selection_get_selection_count(selection), 2);
    EXPECT_TRUE(atk_selection_is_child_selected(selection, 5));
    EXPECT_FALSE(atk_selection_is_child_selected(selection, 4));
    // The index counts among the selected entries, not the rows: with 2 and 5 selected, index 1 is
    // entry 5.
    AtkObject* second = atk_selection_ref_selection(selection, 1);
    ASSERT_TRUE(second);
    EXPECT_STREQ(atk_object_get_name(second), "photo5.jpg");
    g_object_unref(second);
    // Removing counts among the selected entries: the first of them is entry 2.
    EXPECT_TRUE(atk_selection_remove_selection(selection, 0));
    EXPECT_EQ(SelectedRows(), (std::set<long>{5}));
    EXPECT_TRUE(atk_selection_select_all_selection(selection));
    EXPECT_EQ(SelectedRows().size(), 6u);
    EXPECT_TRUE(atk_selection_clear_selection(selection));
    EXPECT_TRUE(SelectedRows().empty());
}

TEST_F(AccessibleGrid, ActivatingAnEntrySelectsItAloneAndSendsItemActivated)
{
    Fill(4);
    // Gives row 0 the selection first, so the check for {2} also shows that activating takes it
    // away.
    Click(0);
    long activated = -1;
    m_grid->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                 [&](wxListEvent& event) { activated = event.GetIndex(); });
    AtkAction* action = ATK_ACTION(Entry(2));
    ASSERT_EQ(atk_action_get_n_actions(action), 1);
    EXPECT_STREQ(atk_action_get_name(action, 0), "activate");
    EXPECT_TRUE(atk_action_do_action(action, 0));
    // The action returns before the event is sent, so a handler that takes long can't hold up the
    // client's call. Settle then delivers it.
    EXPECT_EQ(activated, -1) << "after the client has its answer";
    Settle();
    EXPECT_EQ(activated, 2);
    EXPECT_EQ(SelectedRows(), (std::set<long>{2}));
    EXPECT_EQ(m_grid->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);
}

TEST_F(AccessibleGrid, EntryObjectsAreMadeOnlyWhenAskedForAndGoWithTheirRows)
{
    // Filled a row at a time, as thumbnails arrive: no object made for the reports.
    for (int i = 0; i < 2000; ++i) {
        m_grid->InsertItem(i, wxString::Format("photo%d.jpg", i), -1);
        m_grid->GetAccessible().Flush();
    }
    EXPECT_EQ(atk_object_get_n_accessible_children(List()), 2000);
    // Were the reports to ask for entries, the 2000 flushes above would have left objects behind.
    EXPECT_EQ(m_grid->GetAccessible().GetEntryObjectCount(), 0u);
    // Called directly because Entry gives its reference back; this one keeps the object alive
    // after its row is gone.
    AtkObject* held = atk_object_ref_accessible_child(List(), 1500);  // as a client holds it
    EXPECT_EQ(m_grid->GetAccessible().GetEntryObjectCount(), 1u);
    // What is under the pointer, as a screen reader's mouse review asks.
    wxRect cell;
    ASSERT_TRUE(m_grid->GetItemRect(1, cell));
    const wxPoint centre = m_grid->ClientToScreen(cell.GetPosition() + cell.GetSize() / 2);
    AtkObject* under = atk_component_ref_accessible_at_point(ATK_COMPONENT(List()), centre.x,
                                                             centre.y, ATK_XY_SCREEN);
    ASSERT_TRUE(under);
    EXPECT_STREQ(atk_object_get_name(under), "photo1.jpg");
    g_object_unref(under);
    // Entries 1500 and 1: the lookup by point made an object for the entry it hit and no other.
    EXPECT_EQ(m_grid->GetAccessible().GetEntryObjectCount(), 2u);

    m_grid->DeleteAllItems();
    // The grid has let go of both objects, though the held one still exists through the reference
    // taken above. Its defunct state tells the client that it stands for nothing now.
    EXPECT_EQ(m_grid->GetAccessible().GetEntryObjectCount(), 0u);
    EXPECT_TRUE(Has(held, ATK_STATE_DEFUNCT));
    g_object_unref(held);
    // A row inserted before others moves them: their objects go too.
    Fill(3);
    AtkObject* last = Entry(2);
    ASSERT_TRUE(last);
    g_object_ref(last);
    // Moves rows 0 to 2 on to 1 to 3. An object kept for index 2 would now speak for photo1.jpg
    // instead of photo2.jpg, so it is retired and later requests get new ones.
    m_grid->InsertItem(0, "first.jpg", -1);
    EXPECT_TRUE(Has(last, ATK_STATE_DEFUNCT));
    g_object_unref(last);
    EXPECT_STREQ(atk_object_get_name(Entry(0)), "first.jpg");
    EXPECT_STREQ(atk_object_get_name(Entry(3)), "photo2.jpg");
}

}  // namespace
