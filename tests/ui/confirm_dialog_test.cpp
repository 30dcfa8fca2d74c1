// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate-file question's layout: the message wraps within 320 pixels.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "support/modal_hooks.h"
#include "ui/confirm_dialog.h"
#include "ui/main_frame.h"

namespace {

// Wrapping may turn a blank into a line break or put a break inside a word, so the label and the
// message are compared with both removed. The parameter is a copy, which leaves the caller's
// string as it was.
wxString WithoutBlanks(wxString text)
{
    text.Replace("\n", "");
    text.Replace(" ", "");
    return text;
}

TEST(DuplicateQuestion, WrapsItsMessageWithin320PixelsEvenInsideALongWord)
{
    // The second name is one run of 154 characters without a blank, so its line can only be kept
    // narrow by breaking inside the word.
    const struct {
        const char* what;
        wxString name;
    } cases[] = {
        {"a short name", "same.png"},
        {"a long name without blanks", wxString('n', 150) + ".png"},
        {"a long name with blanks", "a holiday picture from the long summer of the year.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString message =
            wxString::Format("File '%s' already exists in the list,choose a action below", c.name);
        ConfirmDialog dialog(nullptr, wxID_ANY, "Warning", message);
        wxStaticText* text = nullptr;
        // The first static text among the children is taken as the message, so another one created
        // before it would be measured instead.
        for (wxWindow* child : dialog.GetChildren())
            if (!text)
                text = dynamic_cast<wxStaticText*>(child);
        ASSERT_TRUE(text);
        const wxString shown = text->GetLabel();
        EXPECT_EQ(WithoutBlanks(shown), WithoutBlanks(message)) << "nothing is lost";
        wxStringTokenizer lines(shown, "\n");
        while (lines.HasMoreTokens()) {
            const wxString line = lines.GetNextToken();
            EXPECT_LE(text->GetTextExtent(line).x, 320) << line;
        }
        // The row of four buttons is the only thing wider than the message.
        EXPECT_LT(dialog.GetSize().x, 480);
        // The label's lower edge has to lie inside the client area, so the dialog must grow in
        // height with the number of wrapped lines.
        EXPECT_GE(dialog.GetClientSize().y, text->GetRect().GetBottom());
    }
}

TEST(DuplicateQuestion, TheWindowReturnsTheButtonPressedAndTheCheckBox)
{
    const struct {
        const char* what;
        int button;  // 0 to 3, or -1: closed without a button
        bool ticked;
        DuplicateChoice choice;
        bool applyToAll;
    } cases[] = {
        {"Rename", DUPLICATE_RENAME, false, DUPLICATE_RENAME, false},
        {"Replace for all", DUPLICATE_REPLACE, true, DUPLICATE_REPLACE, true},
        {"Cancel", DUPLICATE_CANCEL, true, DUPLICATE_CANCEL, true},
        {"Ignore", DUPLICATE_IGNORE, false, DUPLICATE_IGNORE, false},
        {"closed, ticked", -1, true, DUPLICATE_IGNORE, false},
    };
    auto* frame = new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxCAPTION);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DuplicateAnswer answer;
        wxTEST_DIALOG(answer = frame->OnDuplicateFile("same.png"),
                      testsupport::ExpectAndDo<ConfirmDialog>([&](ConfirmDialog* d) {
                          d->m_applyToAllCheck->SetValue(c.ticked);
                          // No click is sent here, only the modal result of a closed window. The
                          // ticked box must then count for nothing: the answer is Ignore for this
                          // one file.
                          if (c.button < 0)
                              return wxID_CANCEL;
                          // The button's id is the DuplicateChoice value itself. All four buttons
                          // return the same wxID_OK below, so the choice can only come from the
                          // dialog's handling of this click.
                          wxCommandEvent click(wxEVT_BUTTON, c.button);
                          d->ProcessWindowEvent(click);
                          return wxID_OK;
                      }));
        EXPECT_EQ(answer.choice, c.choice);
        EXPECT_EQ(answer.applyToAll, c.applyToAll);
    }
    delete frame;
}

}  // namespace
