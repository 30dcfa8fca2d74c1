// SPDX-License-Identifier: GPL-3.0-or-later
// GTK's tool bar takes the keyboard at its first tool only and lets Tab leave from anywhere in
// it: its "focus" signal is answered here first for the controls after the tools.
#include "ui/keyboard_order.h"

#include <wx/toolbar.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

struct ToolBarLinks {
    std::vector<GtkWidget*> links;
};

gboolean OnToolBarFocus(GtkWidget* toolBar, GtkDirectionType direction, gpointer data)
{
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return FALSE;
    const std::vector<GtkWidget*>& links = static_cast<ToolBarLinks*>(data)->links;
    GtkWidget* top = gtk_widget_get_toplevel(toolBar);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    // Where the keyboard is: -1 outside the tool bar, 0 on a tool, i + 1 on link i.
    int at = focus && gtk_widget_is_ancestor(focus, toolBar) ? 0 : -1;
    for (size_t i = 0; i < links.size(); ++i)
        if (focus && (focus == links[i] || gtk_widget_is_ancestor(focus, links[i])))
            at = int(i) + 1;
    const auto take = [&](int link) {
        GtkWidget* widget = links[size_t(link)];
        if (!gtk_widget_is_visible(widget) || !gtk_widget_is_sensitive(widget))
            return false;
        gtk_widget_grab_focus(widget);
        return true;
    };
    const int count = int(links.size());
    if (direction == GTK_DIR_TAB_FORWARD) {
        // From a tool or a link to the next link; past the last, out (the tool bar's own way);
        // from outside, onto the first tool (also its own way).
        for (int next = at; at >= 0 && next < count; ++next)
            if (take(next))
                return TRUE;
        return FALSE;
    }
    // Backwards: from outside onto the last link, from a link to the one before it, from the
    // first link onto the first tool, from a tool out.
    if (at == 0)
        return FALSE;
    for (int previous = (at < 0 ? count : at - 1) - 1; previous >= 0; --previous)
        if (take(previous))
            return TRUE;
    GtkToolbar* tools = GTK_TOOLBAR(toolBar);
    for (int i = 0; i < gtk_toolbar_get_n_items(tools); ++i) {
        GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(tools, i));
        bool isLink = false;
        for (GtkWidget* link : links)
            isLink = isLink || gtk_widget_is_ancestor(link, item);
        if (!isLink && gtk_widget_child_focus(item, GTK_DIR_TAB_FORWARD))
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void ChainToolBarControls(wxToolBar* toolBar, const std::vector<wxWindow*>& links)
{
    auto* data = new ToolBarLinks;
    for (wxWindow* link : links)
        data->links.push_back(static_cast<GtkWidget*>(link->GetHandle()));
    GtkWidget* widget = GTK_WIDGET(toolBar->GTKGetToolbar());
    g_signal_connect_data(
        widget, "focus", G_CALLBACK(OnToolBarFocus), data,
        [](gpointer data, GClosure*) { delete static_cast<ToolBarLinks*>(data); },
        GConnectFlags(0));
}

#else

void ChainToolBarControls(wxToolBar*, const std::vector<wxWindow*>&)
{
}

#endif
