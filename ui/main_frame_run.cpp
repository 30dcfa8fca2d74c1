// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion run and the preview: the settings read from the pages, the start button, the
// progress reports of the model, and the Preview button.
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "core/convert/convert_params.h"
#include "core/convert/picture_pipeline.h"
#include "core/convert/run_report.h"
#include "core/item_list.h"
#include "core/native_path.h"
#include "imaging/image.h"
#include "ui/complete_dialog.h"
#include "ui/main_frame.h"
#include "ui/preview_dialog.h"
#include "ui/size_choices.h"

namespace {

// Posted by a run's worker when results are due; the window then reports them.
wxDEFINE_EVENT(wxEVT_CONVERT_DUE, wxThreadEvent);

const char kFailurePrefix[] = "Convert image ";
const char kFailureSuffix[] = " Failed";
// Failed entries named in the closing box; the rest are only counted.
constexpr size_t kNamedFailures = 10;

// The progress dialog's message line: its only text.
wxStaticText* FindMessageLabel(wxWindow& dialog)
{
    for (wxWindow* child : dialog.GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            return label;
    return nullptr;
}

// Names listed in the closing box, the rest only counted: ", a, b and 3 more".
wxString ListNames(const std::vector<wxString>& names)
{
    wxString list;
    for (size_t i = 0; i < names.size() && i < kNamedFailures; ++i)
        list += (i ? ", " : "") + names[i];
    if (names.size() > kNamedFailures)
        list += wxString::Format(" and %d more", int(names.size() - kNamedFailures));
    return list;
}

// "Cancelled: 3 converted, 2 not started.", with the failed and skipped entries counted between
// when there are any.
wxString GetCancelledMessage(const std::vector<Outcome>& outcomes, int reported, int count)
{
    int converted = 0, failed = 0, skipped = 0;
    for (int i = 0; i < reported && i < int(outcomes.size()); ++i) {
        converted += outcomes[i].result == Outcome::Converted;
        failed += outcomes[i].result == Outcome::Failed;
        skipped += outcomes[i].result == Outcome::Skipped;
    }
    wxString message = wxString::Format("Cancelled: %d converted", converted);
    if (failed)
        message += wxString::Format(", %d failed", failed);
    if (skipped)
        message += wxString::Format(", %d skipped", skipped);
    return message + wxString::Format(", %d not started.", count - reported);
}

// "Convert image finished!", then, when the run wrote several files of each entry, a line that
// counts the pictures and files; when entries failed a line that counts and names them;
// when outputs were numbered so that none replaced another, a line that says which; when
// entries were left out because their file exists, a line that names them.
wxString GetFinishedMessage(int count, const std::vector<wxString>& failed,
                            const std::vector<wxString>& renamed,
                            const std::vector<wxString>& skipped, const wxString& outputsLine)
{
    wxString message = "Convert image finished!";
    if (!outputsLine.empty())
        message += "\n" + outputsLine;
    if (!failed.empty())
        message += wxString::Format("\n%d of %d %s failed: ", int(failed.size()), count,
                                    count == 1 ? "image" : "images") +
                   ListNames(failed);
    if (!renamed.empty())
        message += wxString::Format("\n%d %s numbered to keep every file: ", int(renamed.size()),
                                    renamed.size() == 1 ? "output was" : "outputs were") +
                   ListNames(renamed);
    if (!skipped.empty())
        message += wxString::Format("\n%d skipped because %s file exists: ", int(skipped.size()),
                                    skipped.size() == 1 ? "its" : "their") +
                   ListNames(skipped);
    return message;
}

}  // namespace

bool MainFrame::GetConvertParams(ConvertParams& params)
{
    const imaging::Status s = m_settings->ReadParams(params);
    if (s)
        return true;
    wxMessageBox(wxString::FromUTF8(s.Message()), "Error", wxOK | wxICON_ERROR);
    return false;
}

void MainFrame::OnStartConvert(wxCommandEvent&)
{
    if (m_listCtrl->GetItemCount() == 0)
        return;
    std::vector<ConvertParams> outputs;
    if (!GetRunOutputs(outputs))
        return;  // the error box has said why
    const ConvertParams& params = outputs.front();
    wxString summary = wxString::FromUTF8(GetConfirmSummary(params)) +
                       GetSizeChoicesSummary(params) +
                       GetOutputChoicesSummary(m_settings->GetTexts().output, params);
    if (outputs.size() > 1)
        summary += wxString::Format("Outputs : %d of each image, the first as above\n",
                                    int(outputs.size()));
    if (wxMessageBox(summary, "Confirm", wxOK | wxCANCEL | wxICON_INFORMATION) != wxOK)
        return;
    // An unusable watermark is left out silently: the pictures are converted without it.
    std::vector<PreparedRun> runs(outputs.size());
    for (size_t o = 0; o < outputs.size(); ++o)
        (void)PrepareRun(outputs[o], runs[o]);
    const int count = m_listCtrl->GetItemCount();
    // The last run's failures are marked until this one starts.
    for (int row = 0; row < count; ++row)
        m_listCtrl->SetMark(row, wxEmptyString);
    m_failures.clear();
    m_reported = 0;
    {
        wxProgressDialog progress("Converting images",
                                  wxString::Format("Total image %d, start converting", count),
                                  count, this, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        RunWithProgress(progress, runs);
    }
    if (m_reported < count)  // cancelled: the box comes once the progress dialog is gone
        ShowRunEnd("Cancelled",
                   GetCancelledMessage(m_model->GetConvertOutcomes(), m_reported, count));
}

void MainFrame::RunWithProgress(wxProgressDialog& progress, const std::vector<PreparedRun>& runs)
{
    m_progressDialog = &progress;
    FitProgressMessages(progress);
    progress.Centre(wxBOTH);
    // The pictures are converted on every core while this thread keeps the window alive;
    // results come back through OnConvertDue and OnConvertProgress, in list order.
    const unsigned workers =
        m_convertWorkers ? m_convertWorkers : std::max(1u, std::thread::hardware_concurrency());
    Bind(wxEVT_CONVERT_DUE, &MainFrame::OnConvertDue, this);
    // Asked on this thread about each existing output, until an answer is for all of them.
    auto answerForAll = std::make_shared<std::optional<Overwrite>>();
    const OverwriteQuestion ask = [this, answerForAll](const std::string& path) {
        if (*answerForAll)
            return **answerForAll;
        const OverwriteAnswer answer = AskAboutExistingFile(FromNativePath(path.c_str()));
        if (answer.applyToAll)
            *answerForAll = answer.choice;
        return answer.choice;
    };
    m_model->StartConvert(
        runs, workers, [this] { wxQueueEvent(this, new wxThreadEvent(wxEVT_CONVERT_DUE)); }, ask);
    if (m_model->DeliverConvertResults()) {
        wxGUIEventLoop loop;
        m_runLoop = &loop;
        loop.Run();  // until the last result is reported or the run is cancelled
        m_runLoop = nullptr;
    }
    Unbind(wxEVT_CONVERT_DUE, &MainFrame::OnConvertDue, this);
    m_progressDialog = nullptr;
    m_failureTextWidth = 0;
}

void MainFrame::OnConvertDue(wxThreadEvent&)
{
    if (!m_model->DeliverConvertResults() && m_runLoop)
        m_runLoop->ScheduleExit();
}

void MainFrame::FitProgressMessages(wxProgressDialog& dialog)
{
    // The dialog keeps the width of its first message and would cut a longer one, "Failed"
    // included: make it as wide as the longest line this run can show. A name too long for
    // the screen is shortened in its middle instead.
    wxStaticText* label = FindMessageLabel(dialog);
    if (!label)
        return;
    m_failureTextWidth = std::min(560, wxGetClientDisplayRect().width * 3 / 4);
    const int count = m_listCtrl->GetItemCount();
    int width = std::max(
        label->GetTextExtent(dialog.GetMessage()).x,
        label->GetTextExtent(wxString::Format("Total image %d, %d converted", count, count)).x);
    for (int row = 0; row < count; ++row)
        width = std::max(width,
                         label->GetTextExtent(GetFailureMessage(m_listCtrl->GetItemText(row))).x);
    label->SetMinSize(wxSize(width, -1));
    dialog.Fit();
}

wxString MainFrame::GetFailureMessage(const wxString& name) const
{
    const wxString whole = kFailurePrefix + name + kFailureSuffix;
    wxStaticText* label = m_progressDialog ? FindMessageLabel(*m_progressDialog) : nullptr;
    if (!label || m_failureTextWidth <= 0 || label->GetTextExtent(whole).x <= m_failureTextWidth)
        return whole;
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    const int room =
        m_failureTextWidth - dc.GetTextExtent(wxString(kFailurePrefix) + kFailureSuffix).x;
    return kFailurePrefix + wxControl::Ellipsize(name, dc, wxELLIPSIZE_MIDDLE, room) +
           kFailureSuffix;
}

void MainFrame::OnConvertProgress(int index, const imaging::Status& result)
{
    const bool ok = static_cast<bool>(result);
    if (!m_progressDialog)
        return;
    const int count = m_listCtrl->GetItemCount();
    m_reported = index + 1;
    if (!ok) {
        const wxString name = m_listCtrl->GetItemText(index);
        const CItem* item = m_listCtrl->GetEntry(index);
        const wxString reason = item && !item->m_failure.empty()
                                    ? item->m_failure
                                    : wxString::FromUTF8(result.Message());
        m_failures.push_back({name, reason});
        m_listCtrl->SetMark(index, reason);
        m_progressDialog->Update(index, GetFailureMessage(name));
        m_holdFailure();
    }
    if (!m_progressDialog->Update(
            index + 1, wxString::Format("Total image %d, %d converted", count, index + 1)))
        m_model->StopConvert();
    if (index + 1 == count) {
        std::vector<wxString> renamed, skipped;
        const std::vector<PlannedOutput>& plan = m_model->GetConvertPlan();
        for (size_t i = 0; i < plan.size() && i < size_t(count); ++i)
            if (!plan[i].skipReason.empty())
                skipped.push_back(m_listCtrl->GetItemText(i));
            else if (plan[i].renamed)
                renamed.push_back(
                    m_listCtrl->GetItemText(i) + " as " +
                    FromNativePath(
                        plan[i].path.substr(plan[i].path.find_last_of('/') + 1).c_str()));
        std::vector<wxString> failedNames;
        for (const RunFailure& failure : m_failures)
            failedNames.push_back(failure.name);
        const wxString outputsLine =
            m_model->GetConvertOutputCount() > 1
                ? wxString::FromUTF8(GetOutputsLine(count, m_model->GetFilesWritten()))
                : wxString();
        ShowRunEnd("Complete",
                   GetFinishedMessage(count, failedNames, renamed, skipped, outputsLine));
    }
}

void MainFrame::ShowRunEnd(const wxString& caption, const wxString& message)
{
    const wxString folder = m_settings->GetTexts().outputFolder;
    CompleteDialog dialog(this, caption, message, m_failures,
                          wxFileName(folder, "report.tsv").GetFullPath());
    dialog.m_saveReport = [this](const wxString& path) {
        return m_model->WriteConvertReport(ToNativePath(path));
    };
    dialog.ShowModal();
}

OverwriteAnswer MainFrame::AskAboutExistingFile(const wxString& path)
{
    // Over the progress dialog, which keeps the rest of the window disabled meanwhile.
    wxWindow* parent = m_progressDialog ? static_cast<wxWindow*>(m_progressDialog) : this;
    OverwriteDialog dialog(parent, wxFileName(path).GetFullName());
    if (dialog.ShowModal() != wxID_OK)
        return {Overwrite::Never, false};  // closed without a button: keep the file
    return dialog.GetAnswer();
}

void MainFrame::OnPreview(wxCommandEvent&)
{
    PreviewEntry(m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void MainFrame::PreviewEntry(long row)
{
    if (row == -1) {
        wxMessageBox("Please select a image!", "warning", wxOK | wxICON_EXCLAMATION);
        return;
    }
    const CItem* item = m_listCtrl->GetEntry(row);
    ConvertParams params;
    if (!GetConvertParams(params) || !item)
        return;
    PreparedRun run;
    (void)PrepareRun(params, run);  // without an unusable watermark, as the run would be
    imaging::Image image;
    if (!PreparePicture(ToNativePath(item->m_path), run, image) || !image.IsValid()) {
        wxMessageBox("Image not exit or erorr unexpected!", "warning", wxOK | wxICON_EXCLAMATION);
        return;
    }
    PreviewDialog dialog(nullptr, wxID_ANY, "Preview", wxDefaultPosition, wxDefaultSize,
                         wxDEFAULT_DIALOG_STYLE);
    dialog.SetImage(&image);
    dialog.ShowModal();
}
