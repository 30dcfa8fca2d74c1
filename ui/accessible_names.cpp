// SPDX-License-Identifier: GPL-3.0-or-later
// Accessible names and labels on GTK: ATK objects of the controls' widgets, and GTK labels'
// mnemonic widgets, from which GTK makes the "label for" and "labelled by" relations.
#include "ui/accessible_names.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

GtkWidget* HandleOf(const wxWindow* window)
{
    return window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
}

// The widget that takes the keyboard: a window's own area inside its scrolled frame, a box's
// entry.
GtkWidget* KeyboardWidget(const wxWindow* window)
{
    if (window && window->m_wxwindow)
        return window->m_wxwindow;
    GtkWidget* widget = HandleOf(window);
    if (widget && GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget)))
        return gtk_bin_get_child(GTK_BIN(widget));
    return widget;
}

AtkObject* AccessibleOf(GtkWidget* widget)
{
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

void RemoveRelations(AtkObject* object, AtkRelationType type)
{
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type))
        atk_relation_set_remove(relations, relation);
    g_object_unref(relations);
}

}  // namespace

void SetAccessibleName(wxWindow* field, const wxString& name, wxWindow* label)
{
    GtkWidget* widget = HandleOf(field);
    GtkWidget* keyboard = KeyboardWidget(field);
    if (!widget)
        return;
    for (GtkWidget* named : {widget, keyboard})
        atk_object_set_name(AccessibleOf(named), name.utf8_str());
    GtkWidget* labelWidget = HandleOf(label);
    if (!labelWidget)
        return;
    AtkObject* fieldObject = AccessibleOf(keyboard);
    if (GTK_IS_LABEL(labelWidget)) {
        DetachAccessibleLabel(label);
        RemoveRelations(fieldObject, ATK_RELATION_LABELLED_BY);  // GTK makes it anew
        gtk_label_set_mnemonic_widget(GTK_LABEL(labelWidget), keyboard);
        // wx gives a static text, each time it orders its parent's focus chain, the next
        // control that takes the keyboard after it among its siblings: make that this one.
        if (label->GetParent() == field->GetParent())
            label->MoveBeforeInTabOrder(field);
        return;
    }
    AtkObject* labelObject = AccessibleOf(labelWidget);
    RemoveRelations(fieldObject, ATK_RELATION_LABELLED_BY);
    atk_object_add_relationship(fieldObject, ATK_RELATION_LABELLED_BY, labelObject);
    atk_object_add_relationship(labelObject, ATK_RELATION_LABEL_FOR, fieldObject);
}

void SetAccessibleDescription(wxWindow* field, const wxString& description, wxWindow* note)
{
    AtkObject* object = AccessibleOf(KeyboardWidget(field));
    if (!object)
        return;
    atk_object_set_description(object, description.utf8_str());
    if (!note)
        return;
    DetachAccessibleLabel(note);
    AtkObject* noteObject = AccessibleOf(HandleOf(note));
    atk_object_add_relationship(object, ATK_RELATION_DESCRIBED_BY, noteObject);
    atk_object_add_relationship(noteObject, ATK_RELATION_DESCRIPTION_FOR, object);
}

void DetachAccessibleLabel(wxWindow* label)
{
    GtkWidget* widget = HandleOf(label);
    if (!widget || !GTK_IS_LABEL(widget))
        return;
    // GTK keeps the relations it made from the mnemonic widget once they were asked for.
    if (GtkWidget* labelled = gtk_label_get_mnemonic_widget(GTK_LABEL(widget)))
        RemoveRelations(AccessibleOf(labelled), ATK_RELATION_LABELLED_BY);
    RemoveRelations(AccessibleOf(widget), ATK_RELATION_LABEL_FOR);
    gtk_label_set_mnemonic_widget(GTK_LABEL(widget), nullptr);
    // Last among its siblings, no control comes after it for wx to give it to (see above).
    // Static texts take no keyboard: the focus order stays as it was.
    if (wxWindow* parent = label->GetParent()) {
        wxWindow* last = parent->GetChildren().GetLast()->GetData();
        if (last != label)
            label->MoveAfterInTabOrder(last);
    }
}

void SetAccessibleLinkRole(wxWindow* link)
{
    if (AtkObject* object = AccessibleOf(HandleOf(link)))
        atk_object_set_role(object, ATK_ROLE_LINK);
}

wxString GetAccessibleName(const wxWindow* field)
{
    AtkObject* object = AccessibleOf(KeyboardWidget(field));
    const char* name = object ? atk_object_get_name(object) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

wxString GetAccessibleDescription(const wxWindow* field)
{
    AtkObject* object = AccessibleOf(KeyboardWidget(field));
    const char* description = object ? atk_object_get_description(object) : nullptr;
    return description ? wxString::FromUTF8(description) : wxString();
}

namespace {

std::vector<wxString> RelatedNames(GtkWidget* widget, AtkRelationType type)
{
    std::vector<wxString> names;
    AtkObject* object = AccessibleOf(widget);
    if (!object)
        return names;
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i) {
            const char* name = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, i)));
            names.push_back(name ? wxString::FromUTF8(name) : wxString());
        }
    }
    g_object_unref(relations);
    return names;
}

}  // namespace

std::vector<wxString> GetAccessibleLabels(const wxWindow* field)
{
    return RelatedNames(KeyboardWidget(field), ATK_RELATION_LABELLED_BY);
}

std::vector<wxString> GetAccessibleLabelled(const wxWindow* label)
{
    return RelatedNames(HandleOf(label), ATK_RELATION_LABEL_FOR);
}

bool HasAccessibleLinkRole(const wxWindow* link)
{
    AtkObject* object = AccessibleOf(HandleOf(link));
    return object && atk_object_get_role(object) == ATK_ROLE_LINK;
}

#else  // no accessible objects to name on other toolkits

void SetAccessibleName(wxWindow*, const wxString&, wxWindow*)
{
}
void SetAccessibleDescription(wxWindow*, const wxString&, wxWindow*)
{
}
void DetachAccessibleLabel(wxWindow*)
{
}
void SetAccessibleLinkRole(wxWindow*)
{
}
wxString GetAccessibleName(const wxWindow*)
{
    return wxString();
}
wxString GetAccessibleDescription(const wxWindow*)
{
    return wxString();
}
std::vector<wxString> GetAccessibleLabels(const wxWindow*)
{
    return {};
}
std::vector<wxString> GetAccessibleLabelled(const wxWindow*)
{
    return {};
}
bool HasAccessibleLinkRole(const wxWindow*)
{
    return false;
}

#endif
