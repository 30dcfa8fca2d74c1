// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: the generic about dialog with a support link and a licence line added.
#pragma once

#include <wx/aboutdlg.h>
#include <wx/generic/aboutdlgg.h>

class AboutDialog : public wxGenericAboutDialog {
public:
    explicit AboutDialog(const wxAboutDialogInfo& info);
    ~AboutDialog() override;

protected:
    void DoAddCustomControls() override;
};

// What the about box shows; the logo comes from `programFolder`.
wxAboutDialogInfo MakeAboutInfo(const wxString& programFolder);
