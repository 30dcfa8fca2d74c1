// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs that exist before the run: the question about each, its "Apply to all", the
// confirmation's line for the output choices and the closing box's skipped entries.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "core/item_list.h"
#include "core/picture_files.h"
#include "support/modal_hooks.h"
#include "support/window_test.h"
#include "ui/complete_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/overwrite_dialog.h"

namespace fs = std::filesystem;
using testsupport::ExpectAndDo;

namespace {

// Presses the dialog's button of that label, as a click does.
void Press(wxDialog& dialog, const wxString& label)
{
    // Searches the direct children alone and compares the whole label, including any mnemonic "&",
    // so a changed button text in the dialog has to be changed in the tests too.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == label) {
            // Sent to the button itself with its own id; a command event that is not handled there
            // goes on up to the dialog.
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
            return;
        }
    // Marks the test as failed but does not end it, so the calling callback still returns its
    // result.
    ADD_FAILURE() << "no button " << label.utf8_str();
}

wxString MessageOf(wxDialog& dialog)
{
    // The first static text is taken as the message, so it has to come before any other text in
    // the dialog. GetLabelText gives it without mnemonics, with a doubled "&" turned back into
    // one.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            return text->GetLabelText();
    return wxString();
}

class ExistingFiles : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Both folders are made before the window opens, and the settings then name "out" as the
        // target.
        fs::create_directories(m_folder / "in");
        fs::create_directories(m_folder / "out");
        // The model is given to the window before Prepare fills it.
        OpenWindow()->SetModel(&m_model);
        EditSettings([this](SettingsTexts& t) {
            t.outputFolder = (m_folder / "out").string();
            // The inputs are named .png as well, so an output has the name of its source and can
            // meet a file placed in "out" beforehand.
            t.format = "png";
        });
    }

    // Entries of these names in the list, each a small picture; and for each name in
    // `existing`, a file of that name in the output folder already.
    void Prepare(const std::vector<std::string>& names, const std::vector<std::string>& existing)
    {
        std::vector<CItem*> items;
        for (const std::string& name : names) {
            const fs::path path = m_folder / "in" / name;
            // A real picture on disk, because these tests run the conversion to its end and look
            // at what was written.
            testsupport::WritePicture(testsupport::SolidImage(8, 6, {10, 200, 30}), path,
                                      imaging::ImageType::Png);
            auto* item = new CItem;
            item->m_path = path.string();
            item->m_name = name;
            item->m_thumb = wxBitmap(100, 80, 24);
            m_model.AddItem(item);
            items.push_back(item);
        }
        // Passes the entries added by this call. Tests that prepare several rounds clear the model
        // first, so these are then the whole list.
        m_frame->OnListChanged(items);
        // The known text is what IsOldFile later looks for to tell a kept file from a converted
        // one.
        for (const std::string& name : existing)
            testsupport::WriteText(m_folder / "out" / name, "the file that was there");
    }
    void SetExisting(Overwrite existing)
    {
        EditSettings([&](SettingsTexts& t) { t.output.existing = existing; });
    }
    std::vector<std::string> Written() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder / "out"))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with
        // the fixed lists in the tests.
        std::sort(names.begin(), names.end());
        return names;
    }
    bool IsOldFile(const std::string& name) const
    {
        // A missing file reads as empty text and gives false, the same as a replaced one. The
        // tests therefore check the names with Written as well.
        std::ifstream in(m_folder / "out" / name);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text == "the file that was there";
    }
    void Click(int id)
    {
        // Goes to the frame by id, so no button has to be found. The call returns after the whole
        // run, with its dialogs answered on the way.
        wxCommandEvent event(wxEVT_BUTTON, id);
        m_frame->ProcessWindowEvent(event);
    }

    // A member and not a local of the test, so it still exists in TearDown, when the test body and
    // its locals are gone.
    CItemList m_model;
};

// Answers one question: the button, and whether for all; records which file it named.
ExpectAndDo<OverwriteDialog> Answer(std::vector<wxString>& asked, const char* button,
                                    bool forAll = false)
{
    // The button and the flag are captured by value because the callback runs after Answer has
    // returned. `asked` is held by reference and has to outlive the dialog call.
    return ExpectAndDo<OverwriteDialog>([&asked, button, forAll](OverwriteDialog* d) {
        asked.push_back(MessageOf(*d));
        // The tick is set before the press, so that it is in place when the button's handler runs.
        d->m_applyToAllCheck->SetValue(forAll);
        Press(*d, button);
        // The same result for each button: the choice comes from the button pressed and not from
        // this value.
        return wxID_OK;
    });
}

TEST_F(ExistingFiles, TheQuestionNamesTheFileAndReturnsTheButtonPressedAndTheCheckBox)
{
    // Number appears with and without the tick to show that the two parts of the answer are
    // independent. Closing the dialog counts as Never for this one file, and its tick is not
    // applied.
    const struct {
        const char* button;  // null: closed without a button
        bool ticked;
        Overwrite choice;
        bool applyToAll;
    } cases[] = {
        {"Replace", false, Overwrite::Always, false}, {"Skip", true, Overwrite::Never, true},
        {"Number", false, Overwrite::Rename, false},  {"Number", true, Overwrite::Rename, true},
        {nullptr, true, Overwrite::Never, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        OverwriteAnswer answer;
        wxString message;
        // Asks the frame directly, without a run, so no such file has to exist. The name has an
        // "&" because a label would take a single one as a mnemonic.
        wxTEST_DIALOG(answer = m_frame->AskAboutExistingFile("/data/out/R&D photo.png"),
                      ExpectAndDo<OverwriteDialog>([&](OverwriteDialog* d) {
                          message = MessageOf(*d);
                          d->m_applyToAllCheck->SetValue(c.ticked);
                          // Stands for closing the window: no button is pressed, and the dialog
                          // ends as cancelled with the box ticked.
                          if (!c.button)
                              return wxID_CANCEL;
                          Press(*d, c.button);
                          return wxID_OK;
                      }));
        // The "&" has to come through whole; unescaped in the label it would be missing here.
        EXPECT_EQ(message, "The file 'R&D photo.png' already exists.");
        EXPECT_EQ(answer.choice, c.choice);
        EXPECT_EQ(answer.applyToAll, c.applyToAll);
    }
}

TEST_F(ExistingFiles, AskIsPutOncePerExistingFileUntilAnAnswerIsForAll)
{
    // new.png stands in the middle of the list without a file in the way, so a question about it
    // would upset the order of the answers.
    Prepare({"a.png", "b.png", "new.png", "c.png", "d.png"}, {"a.png", "b.png", "c.png", "d.png"});
    SetExisting(Overwrite::Ask);
    std::vector<wxString> asked;
    wxString confirm, finished;
    // The dialogs are expected in this order: the confirmation, one question each for a.png, b.png
    // and c.png, then the closing box. A missing one fails, and so does an extra one.
    wxTEST_DIALOG(Click(ID_START), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      confirm = d->GetMessage();
                      return wxID_OK;
                  }),
                  Answer(asked, "Skip"), Answer(asked, "Replace"), Answer(asked, "Number", true),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      finished = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_TRUE(confirm.EndsWith("\nOutput : ask about existing files\n")) << confirm;
    // d.png was not asked about: "Number" was for all.
    EXPECT_EQ(asked, (std::vector<wxString>{"The file 'a.png' already exists.",
                                            "The file 'b.png' already exists.",
                                            "The file 'c.png' already exists."}));
    // Skip and Replace add no name. Numbering adds c_1.png and d_1.png beside the files that were
    // there.
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.png", "b.png", "c.png", "c_1.png", "d.png",
                                                   "d_1.png", "new.png"}));
    // The names are the same whether a file was skipped or replaced, so the contents have to show
    // it: a.png was skipped, b.png replaced, and c.png and d.png kept beside their numbered
    // copies.
    EXPECT_TRUE(IsOldFile("a.png"));
    EXPECT_FALSE(IsOldFile("b.png"));
    EXPECT_TRUE(IsOldFile("c.png"));
    EXPECT_TRUE(IsOldFile("d.png"));
    // The numbered outputs come before the skipped ones, each with its count and the names.
    EXPECT_EQ(finished, "Convert image finished!\n2 outputs were numbered to keep every file: "
                        "c.png as c_1.png, d.png as d_1.png\n1 skipped because its file exists: "
                        "a.png");
}

TEST_F(ExistingFiles, AnAnswerForAllAtTheFirstQuestionIsTheOnlyQuestion)
{
    // Replace and Skip leave the same names in the folder, so the closing message is what tells
    // these two rows apart.
    const struct {
        const char* button;
        std::vector<std::string> written;
        const char* finished;
    } cases[] = {
        {"Replace", {"a.png", "b.png"}, "Convert image finished!"},
        {"Skip",
         {"a.png", "b.png"},
         "Convert image finished!\n2 skipped because their file exists: a.png, b.png"},
        {"Number",
         {"a.png", "a_1.png", "b.png", "b_1.png"},
         "Convert image finished!\n2 outputs were numbered to keep every file: a.png as "
         "a_1.png, b.png as b_1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Each round starts from an empty list and an empty output folder; otherwise entries and
        // files of the round before would add to the counts and names.
        m_model.Clear();
        fs::remove_all(m_folder / "out");
        fs::create_directories(m_folder / "out");
        Prepare({"a.png", "b.png"}, {"a.png", "b.png"});
        SetExisting(Overwrite::Ask);
        std::vector<wxString> asked;
        wxString finished;
        // Both files exist but a single question is expected. A second one would arrive where the
        // closing box is due and fail the test.
        wxTEST_DIALOG(
            Click(ID_START), ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
            Answer(asked, c.button, true), ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                finished = d->GetMessage();
                return wxID_OK;
            }));
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(Written(), c.written);
        EXPECT_EQ(finished, c.finished);
    }
}

TEST_F(ExistingFiles, TheOtherChoicesAskNothing)
{
    // Always has no line in the confirmation because it is what a new window has. The closing
    // message uses the singular here, as one file is in the way and not two.
    const struct {
        Overwrite existing;
        const char* confirmLine;  // empty: none
        std::vector<std::string> written;
        bool oldKept;
        const char* finished;
    } cases[] = {
        {Overwrite::Always, "", {"a.png", "b.png"}, false, "Convert image finished!"},
        {Overwrite::Never,
         "Output : existing files skipped\n",
         {"a.png", "b.png"},
         true,
         "Convert image finished!\n1 skipped because its file exists: a.png"},
        {Overwrite::Rename,
         "Output : existing files kept, new ones numbered\n",
         {"a.png", "a_1.png", "b.png"},
         true,
         "Convert image finished!\n1 output was numbered to keep every file: a.png as a_1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirmLine);
        m_model.Clear();
        fs::remove_all(m_folder / "out");
        fs::create_directories(m_folder / "out");
        // Just a.png is in the way. b.png is written under its own name in all three rows.
        Prepare({"a.png", "b.png"}, {"a.png"});
        SetExisting(c.existing);
        wxString confirm, finished;
        // No question is among the expected dialogs, so one that appeared would fail the test.
        wxTEST_DIALOG(Click(ID_START), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          confirm = d->GetMessage();
                          return wxID_OK;
                      }),
                      ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                          finished = d->GetMessage();
                          return wxID_OK;
                      }));
        // The line before the output choices is the size, which may end in either way. With an
        // empty confirmLine this checks that nothing follows it.
        EXPECT_TRUE(confirm.EndsWith("(px)\n" + wxString(c.confirmLine)) ||
                    confirm.EndsWith("size\n" + wxString(c.confirmLine)))
            << confirm;
        EXPECT_EQ(Written(), c.written);
        // Needed because Always and Never leave the same names: the content shows whether a.png
        // was replaced.
        EXPECT_EQ(IsOldFile("a.png"), c.oldKept);
        EXPECT_EQ(finished, c.finished);
    }
}

TEST_F(ExistingFiles, TheConfirmationAddsOneLineForTheChoicesThatDifferFromANewWindow)
{
    // The row with an empty template expects no line, so it counts as the default. The row with
    // everything set fixes the order of the words and shows the template as it was typed.
    const struct {
        const char* what;
        std::function<void(OutputChoices&)> change;
        const char* line;
    } cases[] = {
        {"defaults", [](OutputChoices&) {}, ""},
        {"the default template typed again", [](OutputChoices& o) { o.names = ""; }, ""},
        {"personal data", [](OutputChoices& o) { o.metadata = MetadataChoice::RemovePersonal; },
         "Output : personal data removed\n"},
        {"everything",
         [](OutputChoices& o) {
             o.metadata = MetadataChoice::RemoveAll;
             o.toSrgb = true;
             o.names = "{n:3}_{name}";
             o.existing = Overwrite::Ask;
             o.keepDates = true;
         },
         "Output : all metadata removed, colours to sRGB, names {n:3}_{name}, ask about "
         "existing files, source dates kept\n"},
    };
    // One picture serves all rows, since no round gets as far as converting it.
    Prepare({"a.png"}, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the defaults and replaces the whole output part below, so a row does not
        // inherit the choices of the one before.
        OutputChoices choices;
        c.change(choices);
        EditSettings([&](SettingsTexts& t) { t.output = choices; });
        wxString confirm;
        wxTEST_DIALOG(Click(ID_START), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          confirm = d->GetMessage();
                          // Cancelling ends the start here, which is why no closing box is
                          // expected.
                          return wxID_CANCEL;
                      }));
        // Compares the complete message and not just its end, so an unexpected line anywhere in it
        // fails too.
        EXPECT_EQ(confirm, "Start Convert With Parameters\n\nFormat : png\nSize : 100.00% of "
                           "orginal size\n" +
                               wxString(c.line));
    }
}

}  // namespace
