// SPDX-License-Identifier: GPL-3.0-or-later
// The box that ends a run: what the run did, each failed file with its reason, and a button that
// saves the run's report.
#pragma once

#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "imaging/status.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

// An entry of a run that could not be converted: its name in the list and why.
struct RunFailure {
    wxString name;
    wxString reason;
};

// `message` beside the information sign; below it, when entries failed, a read-only area with
// a line "name: reason" for each; then "Save report" and OK. OK, Escape and the window manager
// end it with wxID_OK.
class CompleteDialog : public wxDialog {
public:
    // `reportPath` is where the report chooser starts (a folder and a file name).
    CompleteDialog(wxWindow* parent, const wxString& caption, const wxString& message,
                   const std::vector<RunFailure>& failures, const wxString& reportPath);

    // The summary shown at the top.
    wxString GetMessage() const { return m_message; }
    // The details area's text; empty when nothing failed.
    wxString GetDetails() const;

    // Asks where the report goes, starting from `path`; true and the chosen path in `path`.
    // A save file chooser by default; tests replace it (GTK's chooser cannot be answered from
    // inside the process).
    std::function<bool(wxString& path)> m_chooseReportPath;
    // Writes the run's report to `path`; the window sets it. Its failure is shown in an error
    // box, its success under the buttons.
    std::function<imaging::Status(const wxString& path)> m_saveReport;

    wxButton* m_saveReportButton = nullptr;
    wxTextCtrl* m_details = nullptr;      // null when nothing failed
    wxStaticText* m_savedText = nullptr;  // where the report was saved

private:
    void OnSaveReport(wxCommandEvent& event);

    wxString m_message;
    wxString m_reportPath;
};
