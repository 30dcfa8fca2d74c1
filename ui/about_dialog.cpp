// SPDX-License-Identifier: GPL-3.0-or-later
// The about box.
#include "ui/about_dialog.h"

#include <wx/hyperlink.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "ui/skins.h"

namespace {

// Fills in and extends wxWidgets' generic about box. MakeAboutInfo gathers the standard fields,
// and the constructor hands them to Create, which lays them out and calls back into
// DoAddCustomControls for the support link and the licence lines.
const char kWebSite[] = "https://nadu-rodivivaz.example";
const char kSupportMail[] = "support@nadu-rodivivaz.example";

}  // namespace

AboutDialog::AboutDialog(const wxAboutDialogInfo& info)
{
    // Created from here, not by the base constructor, so that Create reaches our override.
    Create(info);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::DoAddCustomControls()
{
    // Controls appear in the order of the AddControl calls. The dialog is their parent and deletes
    // them.
    AddControl(new wxHyperlinkCtrl(this, wxID_ANY, wxString("Support: ") + kSupportMail,
                                   wxString("mailto:") + kSupportMail, wxDefaultPosition,
                                   wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink"));
    wxStaticText* licence = new wxStaticText(this, wxID_ANY, "Freeware: free to use and to share.",
                                             wxDefaultPosition, wxDefaultSize, 0, "staticText");
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // `font` is this function's own copy, so the system's default font keeps its size and weight.
    font.SetPointSize(font.GetPointSize() + 2);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    licence->SetFont(font);
    AddControl(licence);
    // The licence in its own words, after the box's own lines.
    AddControl(new wxStaticText(this, wxID_ANY,
                                "Free software under the GNU General Public License, version 3 "
                                "or any later version.",
                                wxDefaultPosition, wxDefaultSize, 0, "staticText"));
}

wxAboutDialogInfo MakeAboutInfo(const wxString& programFolder)
{
    wxAboutDialogInfo info;
    const wxIcon logo = LoadLogoIcon(programFolder, 64);
    // A logo that cannot be loaded is no error: the info is simply returned without an icon of its
    // own.
    if (logo.IsOk())
        info.SetIcon(logo);
    info.SetName(wxGetTranslation("Nadu Image Rodivivaz"));
    info.SetVersion(wxGetTranslation("2.1.0"));
    info.SetDescription("\nNadu Image Rodivivaz is a freeware.\nIt converts image file format from "
                        "one to\nanother.\n");
    info.SetCopyright("(C) 2026 The Nadu Image Rodivivaz developers");
    // The second argument is only the text shown; the link itself opens the bare address.
    info.SetWebSite(kWebSite, wxString("Website: ") + kWebSite);
    return info;
}
