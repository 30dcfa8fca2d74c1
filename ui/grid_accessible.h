// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies (screen readers, magnifiers) see of an owner-drawn list: on GTK
// an ATK object in place of the window's own, with the list's role, one child per entry made
// when a client asks for it, the selection interface and an "activate" action on each entry.
// The list tells it what changed; it tells the clients.
#pragma once

#include <cstddef>
#include <memory>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

// The list as the accessible object reads and changes it. Entries are addressed by index.
class IAccessibleList {
public:
    virtual ~IAccessibleList() = default;

    virtual int GetAccessibleCount() const = 0;
    // The name a screen reader says for the entry: its file name.
    virtual wxString GetAccessibleName(int index) const = 0;
    virtual bool IsAccessibleSelected(int index) const = 0;
    // The entry the keyboard moves from, or -1.
    virtual int GetAccessibleFocus() const = 0;
    // Selects or unselects one entry, leaving the others as they are.
    virtual void SetAccessibleSelected(int index, bool selected) = 0;
    // Makes the entry the keyboard's, as a click on it without modifiers does not: the
    // selection stays.
    virtual void SetAccessibleFocus(int index) = 0;
    // Does what Enter or a double click on the entry does.
    virtual void ActivateAccessible(int index) = 0;
    // The entry's cell in screen coordinates; false when it has none.
    virtual bool GetAccessibleRect(int index, wxRect& screenRect) const = 0;
    // The entry at a point of the screen, or -1.
    virtual int GetAccessibleIndexAt(const wxPoint& screenPoint) const = 0;
};

// Puts an accessible object for `list` in place of the window's own for as long as it lives.
// Without a toolkit that has one (other than GTK) it does nothing.
class GridAccessible {
public:
    GridAccessible(wxWindow* window, IAccessibleList& list);
    ~GridAccessible();
    GridAccessible(const GridAccessible&) = delete;
    GridAccessible& operator=(const GridAccessible&) = delete;

    // Entries were added at the end (from `first` on) or anywhere (`appended` false): clients
    // hear it once the current turn of the event loop is over, in one report for a batch.
    void RowsInserted(int first, bool appended);
    // Every entry went.
    void RowsCleared();
    // The selection or the focused entry may have changed: compared and reported once the
    // current turn of the event loop is over, however often it is called meanwhile.
    void StateChanged();

    // Reports now what RowsInserted, RowsCleared and StateChanged left for later (tests, and
    // the end of a turn).
    void Flush();

    // The toolkit's accessible object (an AtkObject on GTK), or null.
    void* GetNativeObject() const;
    // How many entries' objects exist: only those clients asked for.
    size_t GetEntryObjectCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
