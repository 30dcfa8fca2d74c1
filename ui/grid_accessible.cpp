// SPDX-License-Identifier: GPL-3.0-or-later
// The list's accessible object on GTK, built on ATK: a subclass of GTK's own widget accessible
// (which keeps the window's focus, position and visibility reports) for the list, and a small
// AtkObject for each entry a client asks about. The window's class is told to hand out ours
// for this one widget; every other widget of the class keeps its own.
#include "ui/grid_accessible.h"

#include <algorithm>
#include <map>
#include <vector>

#include <wx/event.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK__

namespace {

// More entries than this arriving in one turn are told as one change of the visible data
// rather than one report each: the list manages its descendants, so clients ask again.
constexpr int kReportEachUpTo = 32;

// The parent must stay the first member: GObject passes pointers to it that are cast to
// GridObject. GObject zero-fills a new instance, so `impl` is null until Impl's constructor sets
// it, and null again after Impl's destructor, since a client may hold the object longer than the
// list lives.
struct GridObject {
    GtkWidgetAccessible parent;
    GridAccessible::Impl* impl;
};
struct GridObjectClass {
    GtkWidgetAccessibleClass parent;
};

// The parent comes first here too, for the casts. `index` stays as it was set: when entries move,
// their objects are dropped and new ones made, not renumbered.
struct ItemObject {
    AtkObject parent;
    GridAccessible::Impl* impl;  // null once the entry has gone
    int index;
    gchar* name;  // what get_name returned last
};
struct ItemObjectClass {
    AtkObjectClass parent;
};

GType GridObjectType();
GType ItemObjectType();

// Takes an AtkObject, AtkSelection or AtkComponent alike, since GObject interface pointers are the
// instance's own address. The result may be null, so callers check it.
GridAccessible::Impl* ImplOf(gpointer object)
{
    return reinterpret_cast<GridObject*>(object)->impl;
}

}  // namespace

// A wxEvtHandler so that it can queue work for itself with CallAfter; calls still pending are
// discarded with the handler, so a late Flush never runs on a destroyed Impl.
struct GridAccessible::Impl : public wxEvtHandler {
    Impl(wxWindow* window, IAccessibleList& list);
    ~Impl() override;

    // The entry's object, made the first time it is asked for; owned here. Null for an index
    // out of range.
    AtkObject* Child(int index);
    // Looks without making: null means that no client has needed the entry's object yet.
    AtkObject* CachedChild(int index) const;
    // Every entry's object goes: defunct for clients that still hold it.
    void DropChildren();
    void Schedule();
    void Flush();
    void ReportState();
    bool IsShowing(int index) const;
    void OnInput(wxEvent& event);
    // Calls `op` with each kind of event after which the list's state may have changed.
    template <typename Op> static void ForEachInput(Op op)
    {
        for (const auto& type :
             {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP})
            op(type);
        op(wxEVT_KEY_DOWN);
        op(wxEVT_CHAR);
        op(wxEVT_SET_FOCUS);
        op(wxEVT_KILL_FOCUS);
    }

    wxWindow* m_window;
    // Held by reference, so the list must outlive this object.
    IAccessibleList& m_list;
    GtkWidget* m_widget = nullptr;
    // One reference is held here until the destructor; null when the window has no widget.
    AtkObject* m_object = nullptr;
    // Entry objects by index, with one reference held for each; DropChildren gives them up.
    std::map<int, AtkObject*> m_children;

    // What clients were last told.
    int m_reportedCount = 0;
    // A flag for each reported entry, 1 when selected. ReportState compares the list with these to
    // find what changed.
    std::vector<char> m_selected;
    // The focused entry last reported, -1 for none.
    int m_focus = -1;
    bool m_hadFocus = false;

    // A Flush is queued already, so further changes in the same turn add no second one.
    bool m_pending = false;
    // Selection or focus may have changed. While unset, a Flush that finds no new selected entries
    // skips ReportState and its walk through the whole list.
    bool m_stateDirty = false;
};

namespace {

// --- The window's class hands out our object for our widget.

using GetAccessibleFn = AtkObject* (*)(GtkWidget*);
// The get_accessible function each changed class had before, by the class's type.
std::map<GType, GetAccessibleFn>& OriginalGetAccessible()
{
    static std::map<GType, GetAccessibleFn> originals;
    return originals;
}

GQuark OwnObjectQuark()
{
    static const GQuark quark = g_quark_from_static_string("rodivivaz-accessible");
    return quark;
}

// Called by GTK for any widget of a changed class. Our widget is known by the object attached to
// it under OwnObjectQuark; other widgets go on to the function their class had. The result is
// borrowed: no reference is added for the caller.
AtkObject* GetAccessibleOfWidget(GtkWidget* widget)
{
    if (auto* own = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), OwnObjectQuark())))
        return own;
    // A class made after ours was changed inherits our function: use the nearest original.
    for (GType type = G_OBJECT_TYPE(widget); type; type = g_type_parent(type)) {
        const auto it = OriginalGetAccessible().find(type);
        if (it != OriginalGetAccessible().end())
            return it->second(widget);
    }
    return nullptr;
}

// Changes the class, so all widgets of that type pass through GetAccessibleOfWidget from then on.
// The early return matters with a second list: saving our own function as the original would make
// GetAccessibleOfWidget call itself without end.
void HandOutOwnObject(GtkWidget* widget)
{
    GtkWidgetClass* widgetClass = GTK_WIDGET_GET_CLASS(widget);
    if (widgetClass->get_accessible == GetAccessibleOfWidget)
        return;
    OriginalGetAccessible()[G_OBJECT_TYPE(widget)] = widgetClass->get_accessible;
    widgetClass->get_accessible = GetAccessibleOfWidget;
}

// --- The list.

gpointer g_gridParentClass = nullptr;

// The parent's initialize runs first, so that it cannot overwrite the role set after it.
void GridInitialize(AtkObject* object, gpointer data)
{
    ATK_OBJECT_CLASS(g_gridParentClass)->initialize(object, data);
    atk_object_set_role(object, ATK_ROLE_LIST);
}

gint GridChildCount(AtkObject* object)
{
    GridAccessible::Impl* impl = ImplOf(object);
    return impl ? impl->m_list.GetAccessibleCount() : 0;
}

// ATK expects a new reference, which the client releases; the one in m_children stays ours.
AtkObject* GridRefChild(AtkObject* object, gint index)
{
    GridAccessible::Impl* impl = ImplOf(object);
    AtkObject* child = impl ? impl->Child(index) : nullptr;
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

// MANAGES_DESCENDANTS tells clients not to keep an object for each entry, and to follow the focus
// through active-descendant-changed, which ReportState sends.
AtkStateSet* GridRefStates(AtkObject* object)
{
    AtkStateSet* states = ATK_OBJECT_CLASS(g_gridParentClass)->ref_state_set(object);
    if (ImplOf(object)) {
        atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
        atk_state_set_add_state(states, ATK_STATE_MULTISELECTABLE);
    }
    return states;
}

// The index of the n-th selected entry, or -1.
int NthSelected(GridAccessible::Impl* impl, int n)
{
    // A null `impl` counts as an empty list. The test of the selection comes first in the
    // condition, so `n` goes down at selected entries only. With entries 1 and 4 selected and n =
    // 1, entry 1 lowers n to 0 and entry 4 is returned. A negative n never meets 0 and gives -1.
    const int count = impl ? impl->m_list.GetAccessibleCount() : 0;
    for (int index = 0; index < count; ++index)
        if (impl->m_list.IsAccessibleSelected(index) && n-- == 0)
            return index;
    return -1;
}

// `index` counts all entries here, unlike the `n` of SelectionRef and SelectionRemove, which
// counts the selected ones.
gboolean SelectionAdd(AtkSelection* selection, gint index)
{
    GridAccessible::Impl* impl = ImplOf(selection);
    if (!impl || index < 0 || index >= impl->m_list.GetAccessibleCount())
        return FALSE;
    impl->m_list.SetAccessibleSelected(index, true);
    return TRUE;
}

// Touches just the entries whose state differs, so the list is not told again what it already has.
// An empty list still gives TRUE; FALSE means that the list has gone.
gboolean SelectionSetAll(GridAccessible::Impl* impl, bool selected)
{
    if (!impl)
        return FALSE;
    const int count = impl->m_list.GetAccessibleCount();
    for (int index = 0; index < count; ++index)
        if (impl->m_list.IsAccessibleSelected(index) != selected)
            impl->m_list.SetAccessibleSelected(index, selected);
    return TRUE;
}

gboolean SelectionClear(AtkSelection* selection)
{
    return SelectionSetAll(ImplOf(selection), false);
}

gboolean SelectionSelectAll(AtkSelection* selection)
{
    return SelectionSetAll(ImplOf(selection), true);
}

// An index of 0 or more can come only from a non-null `impl`, so testing the index covers both.
// The client gets a reference of its own.
AtkObject* SelectionRef(AtkSelection* selection, gint n)
{
    GridAccessible::Impl* impl = ImplOf(selection);
    const int index = NthSelected(impl, n);
    AtkObject* child = index >= 0 ? impl->Child(index) : nullptr;
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint SelectionCount(AtkSelection* selection)
{
    GridAccessible::Impl* impl = ImplOf(selection);
    const int count = impl ? impl->m_list.GetAccessibleCount() : 0;
    int selected = 0;
    for (int index = 0; index < count; ++index)
        selected += impl->m_list.IsAccessibleSelected(index) ? 1 : 0;
    return selected;
}

// The range is checked before the list is asked, so a client's stale index gets FALSE instead of
// reaching IsAccessibleSelected.
gboolean SelectionIsSelected(AtkSelection* selection, gint index)
{
    GridAccessible::Impl* impl = ImplOf(selection);
    return impl && index >= 0 && index < impl->m_list.GetAccessibleCount() &&
           impl->m_list.IsAccessibleSelected(index);
}

gboolean SelectionRemove(AtkSelection* selection, gint n)
{
    GridAccessible::Impl* impl = ImplOf(selection);
    const int index = NthSelected(impl, n);  // n counts the selected entries only
    if (index < 0)
        return FALSE;
    impl->m_list.SetAccessibleSelected(index, false);
    return TRUE;
}

void InitSelection(gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = SelectionAdd;
    selection->clear_selection = SelectionClear;
    selection->ref_selection = SelectionRef;
    selection->get_selection_count = SelectionCount;
    selection->is_child_selected = SelectionIsSelected;
    selection->remove_selection = SelectionRemove;
    selection->select_all_selection = SelectionSelectAll;
}

// A client asking what is under the pointer (a screen reader's mouse review) gets the entry
// there, without the toolkit's way of asking every entry for its place.
AtkObject* GridAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords)
{
    GridAccessible::Impl* impl = ImplOf(component);
    if (!impl)
        return nullptr;
    // GetAccessibleIndexAt is given a screen position, so window and parent coordinates have the
    // origin of their window added first: (20, 30) in a window at (100, 50) becomes (120, 80). A
    // toplevel without a GdkWindow leaves the origin at (0, 0).
    wxPoint point(x, y);  // on the screen
    if (coords == ATK_XY_WINDOW || coords == ATK_XY_PARENT) {
        gint originX = 0, originY = 0;
        if (coords == ATK_XY_WINDOW) {
            GtkWidget* top = gtk_widget_get_toplevel(impl->m_widget);
            if (GdkWindow* window = gtk_widget_get_window(top))
                gdk_window_get_origin(window, &originX, &originY);
        } else {
            const wxPoint origin = impl->m_window->GetScreenPosition();
            originX = origin.x;
            originY = origin.y;
        }
        point += wxPoint(originX, originY);
    }
    // Child turns an index outside the list into null, so a point beside the entries yields no
    // object.
    AtkObject* child = impl->Child(impl->m_list.GetAccessibleIndexAt(point));
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

void InitGridComponent(gpointer iface, gpointer)
{
    // The rest stays GTK's, which GLib copied in from the parent class.
    static_cast<AtkComponentIface*>(iface)->ref_accessible_at_point = GridAtPoint;
}

void InitGridClass(gpointer classData, gpointer)
{
    // Kept for GridInitialize and GridRefStates, which call the parent's version of the function
    // they replace.
    g_gridParentClass = g_type_class_peek_parent(classData);
    auto* atkClass = ATK_OBJECT_CLASS(classData);
    atkClass->initialize = GridInitialize;
    atkClass->get_n_children = GridChildCount;
    atkClass->ref_child = GridRefChild;
    atkClass->ref_state_set = GridRefStates;
}

// Registers the type on the first call and returns the same one later; GLib refuses a second
// registration under the same name. The interfaces are added at once, before any instance exists.
GType GridObjectType()
{
    static GType type = 0;
    if (!type) {
        GTypeInfo info{};
        info.class_size = sizeof(GridObjectClass);
        info.class_init = InitGridClass;
        info.instance_size = sizeof(GridObject);
        type = g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "RodivivazListAccessible", &info,
                                      GTypeFlags(0));
        const GInterfaceInfo selection{InitSelection, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_SELECTION, &selection);
        // The parent class implements this interface already; adding it again gives our class its
        // own copy, in which InitGridComponent replaces one function.
        const GInterfaceInfo component{InitGridComponent, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    }
    return type;
}

// --- One entry.

gpointer g_itemParentClass = nullptr;

ItemObject* AsItem(gpointer object)
{
    return reinterpret_cast<ItemObject*>(object);
}

// ATK does not free the returned string, so the item keeps it, and it stays valid until the next
// call for the same item. The name is read from the list each time, so a changed entry shows its
// new name. Once the entry has gone, the result is null if nobody ever asked for the name.
const gchar* ItemName(AtkObject* object)
{
    ItemObject* item = AsItem(object);
    if (!item->impl)
        return item->name;  // the last name it had
    g_free(item->name);
    item->name = g_strdup(item->impl->m_list.GetAccessibleName(item->index).utf8_str());
    return item->name;
}

// -1 once the entry was dropped, as its old index may now belong to another.
gint ItemIndexInParent(AtkObject* object)
{
    return AsItem(object)->impl ? AsItem(object)->index : -1;
}

// Builds the set afresh from the list on each call; the caller owns it. ACTIVE marks the entry the
// list has focused, FOCUSED also needs the window to have the keyboard.
AtkStateSet* ItemRefStates(AtkObject* object)
{
    AtkStateSet* states = atk_state_set_new();
    ItemObject* item = AsItem(object);
    GridAccessible::Impl* impl = item->impl;
    // The list may have shrunk before Flush dropped this object, so the index is checked as well
    // as `impl`.
    if (!impl || item->index >= impl->m_list.GetAccessibleCount()) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SELECTABLE,
                               ATK_STATE_FOCUSABLE, ATK_STATE_VISIBLE})
        atk_state_set_add_state(states, state);
    if (impl->IsShowing(item->index))
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (impl->m_list.IsAccessibleSelected(item->index))
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    if (impl->m_list.GetAccessibleFocus() == item->index) {
        atk_state_set_add_state(states, ATK_STATE_ACTIVE);
        if (impl->m_window->HasFocus())
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

// Our part is freed first, because the parent's finalize ends the object.
void ItemFinalize(GObject* object)
{
    g_free(AsItem(object)->name);
    G_OBJECT_CLASS(g_itemParentClass)->finalize(object);
}

gboolean ItemDoAction(AtkAction* action, gint number)
{
    ItemObject* item = AsItem(action);
    if (number != 0 || !item->impl)
        return FALSE;
    // The preview is a modal dialog: open it once the client has had its answer.
    GridAccessible::Impl* impl = item->impl;
    // The call captures the list's Impl and the index, not the item, which may be freed before it
    // runs. The list may have changed by then too, hence the second check of the range.
    const int index = item->index;
    impl->CallAfter([impl, index] {
        if (index < impl->m_list.GetAccessibleCount())
            impl->m_list.ActivateAccessible(index);
    });
    return TRUE;
}

gint ItemActionCount(AtkAction*)
{
    return 1;
}

const gchar* ItemActionName(AtkAction*, gint number)
{
    return number == 0 ? "activate" : nullptr;
}

const gchar* ItemActionDescription(AtkAction*, gint number)
{
    return number == 0 ? "Shows the preview of this picture" : nullptr;
}

void InitAction(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = ItemDoAction;
    action->get_n_actions = ItemActionCount;
    action->get_name = ItemActionName;
    action->get_description = ItemActionDescription;
}

// Leaves all four values at -1 when the entry has gone or the list has no rectangle for it.
void ItemExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coords)
{
    *x = *y = *width = *height = -1;
    ItemObject* item = AsItem(component);
    wxRect rect;
    if (!item->impl || !item->impl->m_list.GetAccessibleRect(item->index, rect))
        return;
    // Starts at (0, 0), which suits screen coordinates. The reverse of GridAtPoint: an entry at
    // (120, 80) on the screen, in a window at (100, 50), is reported at (20, 30).
    wxPoint origin;  // of the coordinates asked for, on the screen
    if (coords == ATK_XY_WINDOW) {
        GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(item->impl->m_widget));
        if (top)
            gdk_window_get_origin(top, &origin.x, &origin.y);
    } else if (coords == ATK_XY_PARENT) {
        origin = item->impl->m_window->GetScreenPosition();
    }
    *x = rect.x - origin.x;
    *y = rect.y - origin.y;
    *width = rect.width;
    *height = rect.height;
}

// The window takes the keyboard first, then the list moves its focus to this entry. The window's
// focus event reaches OnInput, which queues the report to clients.
gboolean ItemGrabFocus(AtkComponent* component)
{
    ItemObject* item = AsItem(component);
    if (!item->impl)
        return FALSE;
    item->impl->m_window->SetFocus();
    item->impl->m_list.SetAccessibleFocus(item->index);
    return TRUE;
}

void InitComponent(gpointer iface, gpointer)
{
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = ItemExtents;
    component->grab_focus = ItemGrabFocus;
}

void InitItemClass(gpointer classData, gpointer)
{
    g_itemParentClass = g_type_class_peek_parent(classData);
    G_OBJECT_CLASS(classData)->finalize = ItemFinalize;
    auto* atkClass = ATK_OBJECT_CLASS(classData);
    atkClass->get_name = ItemName;
    atkClass->get_index_in_parent = ItemIndexInParent;
    atkClass->ref_state_set = ItemRefStates;
}

// Built on the plain AtkObject, not on GTK's widget accessible, because an entry has no widget of
// its own. Registered once, as in GridObjectType.
GType ItemObjectType()
{
    static GType type = 0;
    if (!type) {
        GTypeInfo info{};
        info.class_size = sizeof(ItemObjectClass);
        info.class_init = InitItemClass;
        info.instance_size = sizeof(ItemObject);
        type = g_type_register_static(ATK_TYPE_OBJECT, "RodivivazListItemAccessible", &info,
                                      GTypeFlags(0));
        const GInterfaceInfo action{InitAction, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
        const GInterfaceInfo component{InitComponent, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    }
    return type;
}

}  // namespace

GridAccessible::Impl::Impl(wxWindow* window, IAccessibleList& list) : m_window(window), m_list(list)
{
    // The window's own widget, which takes the keyboard (a scrolled window's child).
    m_widget = window->m_wxwindow ? window->m_wxwindow : window->m_widget;
    // Without a widget m_object stays null and no events are bound; Schedule, Flush and the
    // destructor then do nothing.
    if (!m_widget)
        return;
    m_object = ATK_OBJECT(g_object_new(GridObjectType(), nullptr));
    // Set before atk_object_initialize, so that ATK calls made from there on already find the
    // list.
    reinterpret_cast<GridObject*>(m_object)->impl = this;
    gtk_accessible_set_widget(GTK_ACCESSIBLE(m_object), m_widget);
    atk_object_initialize(m_object, m_widget);
    // The widget keeps a plain pointer, with no reference and no cleanup of its own, so the
    // destructor must clear it before it releases the object.
    g_object_set_qdata(G_OBJECT(m_widget), OwnObjectQuark(), m_object);
    HandOutOwnObject(m_widget);

    // Whatever a person does in the list may move its selection or focus.
    ForEachInput([this](const auto& type) { m_window->Bind(type, &Impl::OnInput, this); });
}

// The window and its widget must still exist here. The entries go first, while m_object can still
// send their signals; then the widget is detached, so that it gets its class's original accessible
// again. `impl` is cleared before the last unref because a client may still hold the object and
// call it.
GridAccessible::Impl::~Impl()
{
    if (!m_object)
        return;
    ForEachInput([this](const auto& type) { m_window->Unbind(type, &Impl::OnInput, this); });
    DropChildren();
    g_object_set_qdata(G_OBJECT(m_widget), OwnObjectQuark(), nullptr);
    reinterpret_cast<GridObject*>(m_object)->impl = nullptr;
    gtk_accessible_set_widget(GTK_ACCESSIBLE(m_object), nullptr);  // defunct from now on
    g_object_unref(m_object);
}

void GridAccessible::Impl::OnInput(wxEvent& event)
{
    // Without Skip the click or key would end here and never reach the list's own handling. That
    // handling may come after this, which is why the state is read later, in Flush.
    event.Skip();
    m_stateDirty = true;
    Schedule();
}

AtkObject* GridAccessible::Impl::CachedChild(int index) const
{
    const auto it = m_children.find(index);
    return it == m_children.end() ? nullptr : it->second;
}

// The way to an entry's object for clients and for ReportState. The range is checked before the
// cache, so an object whose entry is past the end is not handed out. The new object's first
// reference belongs to m_children.
AtkObject* GridAccessible::Impl::Child(int index)
{
    if (index < 0 || index >= m_list.GetAccessibleCount())
        return nullptr;
    if (AtkObject* child = CachedChild(index))
        return child;
    AtkObject* child = ATK_OBJECT(g_object_new(ItemObjectType(), nullptr));
    ItemObject* item = AsItem(child);
    item->impl = this;
    item->index = index;
    atk_object_set_role(child, ATK_ROLE_LIST_ITEM);
    atk_object_set_parent(child, m_object);
    m_children[index] = child;
    return child;
}

void GridAccessible::Impl::DropChildren()
{
    std::map<int, AtkObject*> children;
    // Emptied first, since a client may ask for entries while the signals below go out: Child then
    // makes new objects in m_children and does not disturb this loop.
    children.swap(m_children);
    for (const auto& [index, child] : children) {
        // Cleared before the signals, so that a client reacting to them already finds the entry
        // defunct. The unref comes last, as both signals use the child.
        AsItem(child)->impl = nullptr;
        atk_object_notify_state_change(child, ATK_STATE_DEFUNCT, TRUE);
        g_signal_emit_by_name(m_object, "children-changed::remove", index, child);
        g_object_unref(child);
    }
}

// Both rectangles are in screen coordinates. An entry counts as showing when any part of it lies
// in the window's client area.
bool GridAccessible::Impl::IsShowing(int index) const
{
    wxRect rect;
    if (!m_window->IsShownOnScreen() || !m_list.GetAccessibleRect(index, rect))
        return false;
    return rect.Intersects(wxRect(m_window->ClientToScreen(wxPoint()), m_window->GetClientSize()));
}

void GridAccessible::Impl::Schedule()
{
    if (m_pending || !m_object)
        return;
    m_pending = true;
    CallAfter(&Impl::Flush);
}

void GridAccessible::Impl::Flush()
{
    // Cleared first, so that a change made while the signals below are sent queues another Flush.
    m_pending = false;
    if (!m_object)
        return;
    const int count = m_list.GetAccessibleCount();
    if (count < m_reportedCount) {  // told by nobody: start again from nothing
        DropChildren();
        m_reportedCount = 0;
    }
    bool selectionChanged = false;
    if (count > m_reportedCount) {
        // With 3 entries reported and 5 in the list, `from` is 3 and entries 3 and 4 are
        // announced. The count is updated before the signals, so a nested Flush does not announce
        // them again.
        const int from = m_reportedCount;
        m_reportedCount = count;
        m_selected.resize(size_t(count), 0);
        if (count - from <= kReportEachUpTo) {
            // Without the entry's object, as GTK's own lists do: the accessibility bridge asks
            // for it when a client listens, and without a client none is made.
            for (int index = from; index < count; ++index)
                g_signal_emit_by_name(m_object, "children-changed::add", index, nullptr);
        } else {
            g_signal_emit_by_name(m_object, "visible-data-changed");
        }
        // The state of new entries is recorded here, so ReportState does not take it for a change;
        // if one of them is selected, the signal is sent at the end of this method.
        for (int index = from; index < count; ++index) {
            m_selected[size_t(index)] = m_list.IsAccessibleSelected(index);
            selectionChanged = selectionChanged || m_selected[size_t(index)];
        }
    }
    // Brings the flags to exactly one per entry, also when the list became empty. ReportState
    // indexes them without checking.
    m_selected.resize(size_t(count), 0);
    if (m_stateDirty || selectionChanged) {
        m_stateDirty = false;
        ReportState();
        if (selectionChanged)
            g_signal_emit_by_name(m_object, "selection-changed");
    }
}

// Tells clients how selection and focus differ from what they last heard. Called from Flush, once
// m_selected has a flag for each entry.
void GridAccessible::Impl::ReportState()
{
    const int count = m_list.GetAccessibleCount();
    bool selectionChanged = false;
    for (int index = 0; index < count; ++index) {
        const char selected = m_list.IsAccessibleSelected(index);
        if (selected == m_selected[size_t(index)])
            continue;
        m_selected[size_t(index)] = selected;
        selectionChanged = true;
        // An entry without an object has nobody listening to it; selection-changed on the list
        // covers it.
        if (AtkObject* child = CachedChild(index))
            atk_object_notify_state_change(child, ATK_STATE_SELECTED, selected != 0);
    }
    if (selectionChanged)
        g_signal_emit_by_name(m_object, "selection-changed");

    const int focus = m_list.GetAccessibleFocus();
    const bool hasFocus = m_window->HasFocus();
    if (focus == m_focus && hasFocus == m_hadFocus)
        return;
    // When the focus moves from 2 to 5, entry 2 loses both states here. If just the window gained
    // or lost the keyboard, the entry is the same and the code below updates its FOCUSED state.
    // For -1 there is no cached object.
    if (AtkObject* old = CachedChild(m_focus); old && focus != m_focus) {
        atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
        atk_object_notify_state_change(old, ATK_STATE_ACTIVE, FALSE);
    }
    // Unlike the selection part, this makes the object if need be, as active-descendant-changed
    // has to carry it. A focus of -1 gives null and nothing is announced.
    AtkObject* now = Child(focus);
    if (now) {
        atk_object_notify_state_change(now, ATK_STATE_ACTIVE, TRUE);
        atk_object_notify_state_change(now, ATK_STATE_FOCUSED, hasFocus);
        // While the keyboard is elsewhere the signal is held back; it goes out when the window
        // gains focus, because hasFocus then differs from m_hadFocus.
        if (hasFocus)
            g_signal_emit_by_name(m_object, "active-descendant-changed", now);
    }
    m_focus = focus;
    m_hadFocus = hasFocus;
}

GridAccessible::GridAccessible(wxWindow* window, IAccessibleList& list)
    : m_impl(std::make_unique<Impl>(window, list))
{
}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
GridAccessible::~GridAccessible() = default;

// To be called once the list holds the new entries. Appended ones leave the others' indexes alone,
// so Flush finds them by the count.
void GridAccessible::RowsInserted(int first, bool appended)
{
    if (!appended) {
        // Every entry from `first` on moved: clients hear of them again.
        m_impl->DropChildren();
        // With 10 entries reported and one inserted at 4, this becomes 4; the flags of entries 0
        // to 3 stay, and the next Flush announces 4 to 10. The minimum keeps it from rising when
        // `first` lies past what was reported.
        m_impl->m_reportedCount = std::min(m_impl->m_reportedCount, first);
        m_impl->m_selected.resize(size_t(m_impl->m_reportedCount));
        m_impl->m_stateDirty = true;  // the focused entry may have moved with them
    }
    m_impl->Schedule();
}

void GridAccessible::RowsCleared()
{
    m_impl->DropChildren();
    m_impl->m_reportedCount = 0;
    m_impl->m_selected.clear();
    // Forgotten so that a refilled list with its focus at the same index is reported anew;
    // ReportState would otherwise see no difference.
    if (m_impl->m_focus >= 0) {
        m_impl->m_focus = -1;
        m_impl->m_stateDirty = true;
    }
    m_impl->Schedule();
}

// For changes of selection or focus that come from the program and not through the input events
// OnInput hears.
void GridAccessible::StateChanged()
{
    m_impl->m_stateDirty = true;
    m_impl->Schedule();
}

// Reports at once instead of waiting for the queued call, which still comes and then finds nothing
// new unless more has changed.
void GridAccessible::Flush()
{
    m_impl->Flush();
}

// An AtkObject that stays owned by Impl, so callers add no release of their own; null when the
// window had no widget.
void* GridAccessible::GetNativeObject() const
{
    return m_impl->m_object;
}

// Counts the objects made so far, not the list's entries.
size_t GridAccessible::GetEntryObjectCount() const
{
    return m_impl->m_children.size();
}

#else  // no accessible objects of our own on other toolkits

// Empty, so that the class keeps the same m_impl member on all toolkits and callers need no
// conditions of their own.
struct GridAccessible::Impl {};

GridAccessible::GridAccessible(wxWindow*, IAccessibleList&) : m_impl(std::make_unique<Impl>())
{
}
GridAccessible::~GridAccessible() = default;
void GridAccessible::RowsInserted(int, bool)
{
}
void GridAccessible::RowsCleared()
{
}
void GridAccessible::StateChanged()
{
}
void GridAccessible::Flush()
{
}
void* GridAccessible::GetNativeObject() const
{
    return nullptr;
}
size_t GridAccessible::GetEntryObjectCount() const
{
    return 0;
}

#endif
