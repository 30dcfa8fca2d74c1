// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader says for a control: its accessible name, the label beside it that says
// so, a description, a role. On GTK through the widgets' ATK objects; elsewhere nothing.
#pragma once

#include <vector>

#include <wx/string.h>

class wxWindow;

// Gives `field` the name `name` and, when given, relates it both ways to `label`, the static
// text or the radio or check button that names it on the screen (a static text then labels
// this field and no other).
void SetAccessibleName(wxWindow* field, const wxString& name, wxWindow* label = nullptr);
// Gives `field` the description `description`; `note`, when given, is the static text that
// shows it, and labels nothing from then on (as "(0.1-10)" beside the size factor).
void SetAccessibleDescription(wxWindow* field, const wxString& description,
                              wxWindow* note = nullptr);
// The static text names no control (as "x" between a width and a height).
void DetachAccessibleLabel(wxWindow* label);
// The control is a link to a web address.
void SetAccessibleLinkRole(wxWindow* link);

// What assistive technologies read: the control's name, its description, and the names of
// the controls that label it. For a box with an entry these are the entry's, which takes the
// keyboard.
wxString GetAccessibleName(const wxWindow* field);
wxString GetAccessibleDescription(const wxWindow* field);
std::vector<wxString> GetAccessibleLabels(const wxWindow* field);
// The names of the controls `label` is the label for.
std::vector<wxString> GetAccessibleLabelled(const wxWindow* label);
// True when the control's role is a link.
bool HasAccessibleLinkRole(const wxWindow* link);
