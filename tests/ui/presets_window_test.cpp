// SPDX-License-Identifier: GPL-3.0-or-later
// The Output page's presets: choosing one sets every page, a preset of several outputs writes
// them all, and saving, deleting, importing and exporting ask what they must and refuse bad
// names and files without harming anything.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "core/convert/preset_file.h"
#include "core/item_list.h"
#include "core/picture_files.h"
#include "support/modal_hooks.h"
#include "support/window_test.h"
#include "ui/complete_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/preset_pages.h"
#include "ui/preview_dialog.h"
#include "ui/settings_panel.h"

namespace fs = std::filesystem;
using testsupport::ExpectAndDo;

namespace {

// Reading in binary keeps every byte as it stands, so two results can be compared for an unchanged
// file. A file that is missing or cannot be opened gives an empty string, not an error, and shows
// up only as a difference in the caller's comparison.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A preset's text as it is written again, for comparing settings whatever their spelling.
std::string Normalised(const std::string& text)
{
    // The text is read and then written again by the same writer PagesAsPreset uses, so the two
    // results can be compared as plain strings. The reader's notes are not looked at: a key it
    // left out shows only as a difference between the texts. A failed read is reported, but the
    // function still goes on to write what it has.
    Preset preset;
    std::vector<std::string> notes;
    const imaging::Status s = ReadPreset(text, preset, notes);
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    std::string written;
    EXPECT_TRUE(static_cast<bool>(WritePreset(preset, written)));
    return written;
}

// Runs the main window inside the test's own folder, with one folder for the shipped presets and
// one for the user's. A test writes its preset files, calls Open, drives the window with hand-made
// events through Choose and Click, and then looks at the pages and the files. Dialogs opened on
// the way are answered by the expectations given to wxTEST_DIALOG, so a test states which boxes
// appear and in what order.
class PresetsWindow : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv, which may invalidate the pointer getenv returned. The
        // flag beside it tells a variable that was unset from one that was empty, so TearDown can
        // restore either.
        m_oldConfig = config ? config : "";
        m_hadConfig = config != nullptr;
        setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        // This folder is not created here. Tests that put files in it make it first, and the save
        // and import tests start without it.
        m_user = m_folder / "config" / "rodivivaz" / "presets";
        m_shipped = m_folder / "presets";  // beside the program, as in a build folder
        fs::create_directories(m_shipped);
        fs::create_directories(m_folder / "in");
        fs::create_directories(m_folder / "out");
        testsupport::WriteText(m_shipped / "print.preset", "FORMAT=tif\nCOMPRESSION=lzw\n");
        testsupport::WriteText(m_shipped / "web.preset", "FORMAT=jpg\nQUALITY=85\n");
    }
    void TearDown() override
    {
        // The window goes first, while the model it points to and the changed environment are
        // still in place.
        CloseWindow();
        if (m_hadConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        WindowTest::TearDown();
    }
    void Open()
    {
        OpenWindow()->SetModel(&m_model);
        m_frame->m_holdFailure = [] {};
        // This runs on every Open, also on the second one of a restart, so the pages always name a
        // folder that exists. The export test's offered path and the OUTPUT line of the row test
        // come from this value.
        EditSettings([this](SettingsTexts& t) { t.outputFolder = (m_folder / "out").string(); });
    }
    SettingsPanel& Pages() { return m_frame->GetSettings(); }
    // The cast is unchecked: it holds as long as the control with this id is a wxChoice and the
    // window is open.
    wxChoice* PresetBox() { return static_cast<wxChoice*>(m_frame->FindWindow(ID_PRESET_CHOICE)); }
    std::vector<wxString> Listed()
    {
        std::vector<wxString> items;
        for (unsigned i = 0; i < PresetBox()->GetCount(); ++i)
            items.push_back(PresetBox()->GetString(i));
        return items;
    }
    void Choose(const wxString& name)
    {
        // Setting the selection from code sends no event in wxWidgets, so the event a user's
        // choice would cause is built by hand. Because it is sent regardless, choosing the name
        // already selected loads that preset again. A name not in the list leaves the old
        // selection, and the event then carries that one.
        PresetBox()->SetStringSelection(name);
        wxCommandEvent event(wxEVT_CHOICE, ID_PRESET_CHOICE);
        event.SetInt(PresetBox()->GetSelection());
        m_frame->ProcessWindowEvent(event);
    }
    void Click(int id)
    {
        // The event goes straight to the frame and its handlers run before this returns, which
        // lets wxTEST_DIALOG wrap the call. It does not pass through the button, so a disabled
        // button would not stop it; the enabled state has to be checked apart.
        wxCommandEvent event(wxEVT_BUTTON, id);
        m_frame->ProcessWindowEvent(event);
    }
    // The pages' settings as a preset keeps them.
    std::string PagesAsPreset()
    {
        Preset preset;
        // Only one output is filled, from the pages. The further outputs of a chosen preset are
        // not part of this text.
        preset.outputs.emplace_back();
        EXPECT_TRUE(static_cast<bool>(ReadPresetOutput(Pages(), preset.outputs[0])));
        std::string text;
        EXPECT_TRUE(static_cast<bool>(WritePreset(preset, text)));
        return text;
    }
    void AddPictures(const std::vector<std::string>& names)
    {
        // Starts from the items already in the model, so that OnListChanged is given the whole
        // list and not just the new pictures.
        std::vector<CItem*> items = m_model.GetItems();
        for (const std::string& name : names) {
            const fs::path path = m_folder / "in" / name;
            // Later expectations rest on this size and colour: 64 gives the name a_64.bmp, and the
            // green value of 60 sets the picture apart from the white around it in the preview.
            // The content is PNG whatever the name says.
            testsupport::WritePicture(testsupport::SolidImage(64, 48, {200, 60, 30}), path,
                                      imaging::ImageType::Png);
            auto* item = new CItem;
            item->m_path = path.string();
            item->m_name = name;
            item->m_thumb = wxBitmap(100, 80, 24);
            m_model.AddItem(item);
            items.push_back(item);
        }
        m_frame->OnListChanged(items);
    }
    // Starts the run, confirms it and returns the closing box's message.
    wxString Run()
    {
        wxString finished;
        // The expectations are met in the order given: first the question before the run, then the
        // closing box. The message is copied inside the second one, since the dialog may not
        // outlive the call.
        wxTEST_DIALOG(Click(ID_START),
                      ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                      ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                          finished = d->GetMessage();
                          return wxID_OK;
                      }));
        return finished;
    }
    std::vector<std::string> Written(const fs::path& folder)
    {
        std::vector<std::string> names;
        // Subfolders are searched too, and names are relative to the folder given. The folder must
        // exist, as the iterator throws otherwise.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(fs::relative(entry.path(), folder).string());
        // The order of a directory's entries is unspecified, so the names are sorted before they
        // are compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> UserFiles()
    {
        // The check keeps Written from throwing while nothing has been saved yet; a missing folder
        // counts as one without files.
        return fs::exists(m_user) ? Written(m_user) : std::vector<std::string>();
    }

    // Belongs to the fixture and not to the window, so it lives on when a test closes the window
    // and opens it again.
    CItemList m_model;
    fs::path m_user;
    fs::path m_shipped;
    std::string m_oldConfig;
    bool m_hadConfig = false;
};

}  // namespace

TEST_F(PresetsWindow, ShippedAndOwnPresetsAreListedTogetherAndOwnOnesWin)
{
    fs::create_directories(m_user);
    // Written before Open, so the list is already complete when the window appears. The name is
    // also that of a shipped preset, with another format, which shows which of the two is read.
    testsupport::WriteText(m_user / "web.preset", "FORMAT=png\n");
    testsupport::WriteText(m_user / "mine.preset", "FORMAT=bmp\n");
    Open();
    // The name found in both folders is listed once. The entry for no preset comes first and the
    // others follow in alphabetical order, whichever folder they are from.
    EXPECT_EQ(Listed(), (std::vector<wxString>{kNoPreset, "mine", "print", "web"}));
    Choose("web");
    EXPECT_EQ(Pages().GetTexts().format, "png");  // the user's, not the shipped jpg
    EXPECT_TRUE(Pages().IsFieldEnabled(SettingsField::PresetDelete));
    Choose("print");
    EXPECT_EQ(Pages().GetTexts().format, "tif");
    EXPECT_FALSE(Pages().IsFieldEnabled(SettingsField::PresetDelete));  // shipped: it stays
}

// Each row's settings reach the pages and come back from them unchanged.
TEST_F(PresetsWindow, ChoosingAPresetSetsEveryPage)
{
    const std::string out = (m_folder / "out").string();
    const std::string font = "FONT=DejaVu Sans Bold 24\n";
    // Between them the rows cover sizes by factor, width and height, long side, fill, pad and
    // megapixels, and watermarks of text and of an image. Whole texts are compared, so a row has
    // to name whatever the pages will give back for it, such as the font.
    const std::string rows[] = {
        "FORMAT=png\nFACTOR=0.5\n" + font,
        // What Width x Height held is kept while the factor is chosen.
        "FORMAT=png\nFACTOR=2\nKEPTSIZE=320x200\nKEEPASPECT=1\n" + font,
        "FORMAT=png\nTEXT=m\nOFFSET=2.5,10\nMARGINUNIT=percent\n" + font,
        "FORMAT=jpg\nQUALITY=70\nPROGRESSIVE=yes\nSUBSAMPLING=444\nSIZE=640x480\nKEEPASPECT=1\n" +
            font,
        "FORMAT=webp\nQUALITY=60\nEFFORT=7\nSIZEMODE=long\nSIDE=1200\nSHRINKONLY=1\n"
        "NAMES={name}_{n:3}\nMETADATA=personal\nSRGB=1\nKEEPDATES=1\nEXISTING=number\n" +
            font,
        "FORMAT=jpg\nMAXKB=300\nSIZEMODE=fill\nBOX=1080x1080\nCROP=top\nTEXT=© {n}\n" + font +
            "COLOUR=#123456\nALIGN=BottomRight\nOFFSET=-7,12\nOPACITY=40\nMARKWIDTH=30\n"
            "EDGE=shadow\nEDGECOLOUR=#ffffff\nTILE=diagonal\n",
        "FORMAT=tif\nCOMPRESSION=deflate\nSIZEMODE=pad\nBOX=800x600\nBACKGROUND=#ff0000\n"
        "IMAGE=/data/mark.png\nPLACE=bottom\nOFFSET=0,5\n",
        "FORMAT=png\nSIZEMODE=megapixels\nMEGAPIXELS=2.5\nTEXT=x\nPLACE=left\n" + font,
    };
    fs::create_directories(m_user);
    Open();
    // The same window serves all rows, so a value left on the pages by one row would show up as a
    // difference in the next.
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        // The OUTPUT line names the folder Open has put on the pages, as the text read back from
        // them holds it too.
        const std::string text = "OUTPUT=" + out + "\n" + row;
        testsupport::WriteText(m_user / "row.preset", text);
        // The file appeared after the window opened, so the list must be refreshed before the name
        // can be selected.
        m_frame->RefreshPresets(wxEmptyString);
        Choose("row");
        EXPECT_EQ(PagesAsPreset(), Normalised(text));
    }
}

TEST_F(PresetsWindow, APresetOfSeveralOutputsWritesThemAllUntilNoneIsChosen)
{
    fs::create_directories(m_user);
    // The lines before the first heading are the first output, and each "[output n]" starts
    // another. The three differ in format, size and name, so every written file can be traced to
    // its output.
    testsupport::WriteText(m_user / "three.preset",
                           "FORMAT=png\nSIZEMODE=long\nSIDE=32\n"
                           "[output 2]\nFORMAT=jpg\nSIZEMODE=fill\nBOX=20x20\nNAMES={name}_sq\n"
                           "[output 3]\nFORMAT=bmp\nNAMES={name}_{width}\n");
    Open();
    AddPictures({"a.png", "b.png"});
    Choose("three");
    EXPECT_NE(Pages().GetPresetNote().Find("3 outputs"), wxNOT_FOUND);
    EXPECT_EQ(Pages().GetTexts().format, "png");  // the first output's
    EXPECT_TRUE(Pages().GetTexts().size.other);
    // The preview is the first output's: 64 x 48 made 32 on its long side.
    m_frame->GetGrid().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxRect drawn;  // what is not white: the picture, unscaled, in its frame
    wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<PreviewDialog>([&](PreviewDialog* d) {
                      // A pixel counts as picture when its green is below 200: the picture has 60,
                      // white has 255. The union starts from an empty rectangle, which wxRect
                      // leaves out, and grows into the box around all such pixels.
                      const wxImage shown = d->m_bitmap.ConvertToImage();
                      for (int y = 0; y < shown.GetHeight(); ++y)
                          for (int x = 0; x < shown.GetWidth(); ++x)
                              if (shown.GetGreen(x, y) < 200)
                                  drawn.Union(wxRect(x, y, 1, 1));
                      return wxID_OK;
                  }));
    // The long side goes from 64 to 32, a factor of 0.5, so the short side becomes 48 x 0.5 = 24.
    // The second output would have given 20 x 20 instead.
    EXPECT_EQ(drawn.GetSize(), wxSize(32, 24));

    // A folder chosen on the pages is every output's, as they shared the first's.
    const fs::path moved = m_folder / "moved";
    fs::create_directories(moved);
    EditSettings([&](SettingsTexts& t) { t.outputFolder = moved.string(); });
    // Two pictures times three outputs make six files. The bmp output sets no size, so its {width}
    // is the original 64.
    EXPECT_EQ(Run(), "Convert image finished!\n2 pictures, 6 files written");
    EXPECT_EQ(Written(moved), (std::vector<std::string>{"a.png", "a_64.bmp", "a_sq.jpg", "b.png",
                                                        "b_64.bmp", "b_sq.jpg"}));

    Choose(kNoPreset);  // the pages stay; the other outputs go
    EXPECT_EQ(Pages().GetPresetNote(), "");
    // The folder is emptied so that files of the first run can neither be counted again nor stand
    // in the way of the second.
    fs::remove_all(moved);
    fs::create_directories(moved);
    // With one file for each picture the message has no counts.
    EXPECT_EQ(Run(), "Convert image finished!");
    EXPECT_EQ(Written(moved), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(PresetsWindow, SaveAsksANameRefusesBadOnesAndAsksBeforeReplacing)
{
    Open();
    EditSettings([](SettingsTexts& t) { t.format = "webp"; });
    // Each name is paired with a part of the message expected for it: an empty name, a path
    // separator and a control character.
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"", "a preset needs a name"},
        {"a/b", "cannot hold '/'"},
        {"tab\there", "control character"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        wxString shown;
        // A bad name leads to exactly two boxes, the name and then the reason; the name is not
        // asked for a second time.
        wxTEST_DIALOG(Click(ID_PRESET_SAVE),
                      ExpectAndDo<wxTextEntryDialog>([&](wxTextEntryDialog* d) {
                          d->SetValue(r.name);
                          return wxID_OK;
                      }),
                      ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          shown = d->GetMessage();
                          return wxID_OK;
                      }));
        EXPECT_NE(shown.Find(r.reason), wxNOT_FOUND) << shown;
        EXPECT_TRUE(UserFiles().empty());
    }

    // Expects the name box alone, so a question about replacing would fail the test. It suits only
    // names that neither folder holds.
    const auto saveAs = [&](const wxString& name) {
        wxTEST_DIALOG(Click(ID_PRESET_SAVE),
                      ExpectAndDo<wxTextEntryDialog>([&](wxTextEntryDialog* d) {
                          d->SetValue(name);
                          return wxID_OK;
                      }));
    };
    saveAs("mine");
    EXPECT_EQ(UserFiles(), (std::vector<std::string>{"mine.preset"}));
    EXPECT_EQ(Pages().GetChosenPreset(), "mine");
    // Kept to compare with after the refused replacement below.
    const std::string saved = ReadAll(m_user / "mine.preset");
    EXPECT_EQ(Normalised(saved), PagesAsPreset());

    // The same name again: asked, and No keeps the file; a shipped name is asked about too.
    EditSettings([](SettingsTexts& t) { t.format = "bmp"; });
    // The pages now say bmp while the saved file says webp, so a file written in spite of No would
    // differ. For "web" only the shipped preset exists, and the question still comes.
    for (const char* name : {"mine", "web"}) {
        SCOPED_TRACE(name);
        wxString asked;
        wxTEST_DIALOG(Click(ID_PRESET_SAVE),
                      ExpectAndDo<wxTextEntryDialog>([&](wxTextEntryDialog* d) {
                          d->SetValue(name);
                          return wxID_OK;
                      }),
                      ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          asked = d->GetMessage();
                          return wxID_NO;
                      }));
        EXPECT_EQ(asked, wxString::Format("A preset named '%s' exists. Replace it?", name));
    }
    EXPECT_EQ(ReadAll(m_user / "mine.preset"), saved);
    // No "web.preset" has appeared among the user's files either.
    EXPECT_EQ(UserFiles(), (std::vector<std::string>{"mine.preset"}));
    wxTEST_DIALOG(Click(ID_PRESET_SAVE), ExpectAndDo<wxTextEntryDialog>([](wxTextEntryDialog* d) {
                      d->SetValue("mine");
                      return wxID_OK;
                  }),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_YES; }));
    EXPECT_NE(ReadAll(m_user / "mine.preset").find("FORMAT=bmp"), std::string::npos);
}

TEST_F(PresetsWindow, DeleteAsksAndAShippedPresetOfTheNameComesBack)
{
    fs::create_directories(m_user);
    // This preset hides the shipped one of the same name, which has the format jpg.
    testsupport::WriteText(m_user / "web.preset", "FORMAT=png\n");
    Open();
    Choose("web");
    wxTEST_DIALOG(Click(ID_PRESET_DELETE), ExpectAndDo<wxMessageDialog>([](wxMessageDialog* d) {
                      EXPECT_EQ(d->GetMessage(), "Delete the preset 'web'?");
                      return wxID_NO;
                  }));
    EXPECT_TRUE(fs::exists(m_user / "web.preset"));
    wxTEST_DIALOG(Click(ID_PRESET_DELETE),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_YES; }));
    EXPECT_FALSE(fs::exists(m_user / "web.preset"));
    // The name stays in the list because the shipped preset is no longer hidden. Nothing is chosen
    // any more, which is why the delete button is disabled until another choice is made.
    EXPECT_EQ(Listed(), (std::vector<wxString>{kNoPreset, "print", "web"}));
    EXPECT_EQ(Pages().GetChosenPreset(), "");
    EXPECT_EQ(Pages().GetTexts().format, "png");  // the pages as they were
    EXPECT_FALSE(Pages().IsFieldEnabled(SettingsField::PresetDelete));
    // Reappearing in the list does not load the shipped preset; it has to be chosen to reach the
    // pages.
    Choose("web");
    EXPECT_EQ(Pages().GetTexts().format, "jpg");  // the shipped one
    EXPECT_TRUE(fs::exists(m_shipped / "web.preset"));
}

TEST_F(PresetsWindow, ImportCopiesAFileReadWithoutErrorAndRefusesAMalformedOne)
{
    Open();
    const SettingsTexts before = Pages().GetTexts();
    const fs::path bad = m_folder / "bad.preset";
    testsupport::WriteText(bad, "FORMAT=png\n# a comment\nQUALITY=high\n");
    const fs::path folder = m_folder / "a folder.preset";
    fs::create_directories(folder);
    for (const fs::path& path : {bad, folder}) {
        SCOPED_TRACE(path);
        // Takes the place of the file dialog: it gets whether a file is to be written, fills in
        // the path and returns true for a confirmed choice. The loop's path is captured by
        // reference, so the function must be set anew in every round and again before the import
        // further down.
        m_frame->m_choosePresetFile = [&](bool write, wxString& chosen) {
            EXPECT_FALSE(write);
            chosen = path.string();
            return true;
        };
        wxString shown;
        wxTEST_DIALOG(Click(ID_PRESET_IMPORT),
                      ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          shown = d->GetMessage();
                          return wxID_OK;
                      }));
        EXPECT_NE(shown.Find(path == bad ? "line 3: QUALITY" : "is a folder"), wxNOT_FOUND)
            << shown;
        EXPECT_TRUE(UserFiles().empty());
        EXPECT_EQ(Pages().GetTexts().format, before.format);
    }

    // A file of a newer version: its unknown key is noted, the file copied as it is.
    const fs::path good = m_folder / "newer.preset";
    const std::string text = "FORMAT=webp\nFUTURE=1\nQUALITY=70\n";
    testsupport::WriteText(good, text);
    m_frame->m_choosePresetFile = [&](bool, wxString& chosen) {
        chosen = good.string();
        return true;
    };
    Click(ID_PRESET_IMPORT);
    // Comparing the bytes proves a copy: a file written again from the settings read would have
    // lost the FUTURE line.
    EXPECT_EQ(ReadAll(m_user / "newer.preset"), text);
    EXPECT_EQ(Pages().GetChosenPreset(), "newer");
    EXPECT_EQ(Pages().GetTexts().format, "webp");
    EXPECT_EQ(Pages().GetTexts().output.quality, 70);
    EXPECT_EQ(Pages().GetPresetNote(), "line 2: key FUTURE is not known; left out");
}

TEST_F(PresetsWindow, ExportWritesThePagesAndBadSettingsLeaveTheFileAlone)
{
    Open();
    EditSettings([](SettingsTexts& t) {
        t.format = "webp";
        t.output.quality = 42;
    });
    const fs::path target = m_folder / "exported.preset";
    wxString offered;
    m_frame->m_choosePresetFile = [&](bool write, wxString& chosen) {
        EXPECT_TRUE(write);
        // On entry the string holds the path the window suggests, so it is noted before being
        // overwritten with the test's own.
        offered = chosen;
        chosen = target.string();
        return true;
    };
    Click(ID_PRESET_EXPORT);
    // The suggestion is made of the output folder on the pages and a fixed file name, as no preset
    // is chosen here.
    EXPECT_EQ(offered, (m_folder / "out" / "settings.preset").string());
    const std::string written = ReadAll(target);
    EXPECT_EQ(Normalised(written), PagesAsPreset());

    // The factor is text on the page, so an impossible value can be typed and is only refused on
    // export. The chooser set above still names the same target, so a file written by mistake
    // would land there and be seen by the last check.
    EditSettings([](SettingsTexts& t) {
        t.useFactor = true;
        t.factor = "99";
    });
    wxString shown;
    wxTEST_DIALOG(Click(ID_PRESET_EXPORT), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      shown = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, kInvalidFactorMessage);
    EXPECT_EQ(ReadAll(target), written);
}

TEST_F(PresetsWindow, TheChosenPresetAndItsOtherOutputsSurviveARestart)
{
    fs::create_directories(m_user);
    testsupport::WriteText(m_user / "two.preset",
                           "FORMAT=png\n[output 2]\nFORMAT=bmp\nNAMES={name}_b\n");
    Open();
    Choose("two");
    // Changed after the preset was chosen, and not named in its file, so after the restart this
    // value can only come from the remembered pages.
    EditSettings([](SettingsTexts& t) { t.output.metadata = MetadataChoice::RemoveAll; });
    CloseWindow();
    // Closing the window is not enough for a restart: the settings object would keep its values in
    // memory. Once it is deleted, the next Open has to read them from disk.
    AppSettings::DeleteInstance();

    Open();
    EXPECT_EQ(Pages().GetChosenPreset(), "two");
    EXPECT_NE(Pages().GetPresetNote().Find("2 outputs"), wxNOT_FOUND);
    std::vector<ConvertParams> outputs;
    // Both checks end the test on failure, because the lines below index the second output.
    ASSERT_TRUE(m_frame->GetRunOutputs(outputs));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(GetFormatWord(outputs[1]), "bmp");
    // What the pages changed of the shared settings is the second output's too.
    EXPECT_EQ(outputs[1].m_metadata, MetadataChoice::RemoveAll);
    // The preset names no folder for either output, so both take the one on the pages.
    EXPECT_EQ(outputs[1].m_outputFolder, (m_folder / "out").string());
}
