// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files in the window: the Add dialog offers them and the list shows their
// thumbnails, whatever their names say.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/imaglist.h>

#include "core/item_list.h"
#include "support/dng_file.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;

namespace {

// Opens the window on an empty model and lets a test write files under any name with any content,
// which is how a raw file with a misleading extension is made.
class RawFiles : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow()->SetModel(&m_model);
    }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = m_folder / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is used.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    CItemList m_model;  // outlives the window: TearDown closes the window first
};

TEST_F(RawFiles, TheAddToolListsRawFilesWithTheirThumbnails)
{
    const imaging::Image picture = testsupport::PatchPicture(120, 80);
    testsupport::DngSpec spec;
    // The spec holds only a pointer, so the picture must stay alive until MakeDng has run.
    spec.picture = &picture;
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    // The same DNG bytes are written under two names; the one ending in .tif can be shown as raw
    // only by its content.
    const std::vector<wxString> paths = {
        WriteFile("IMG_5952.CR2",
                  testsupport::ReadBytes(testsupport::DataPath("raw/IMG_5952.CR2"))),
        WriteFile("made.dng", dng), WriteFile("renamed.tif", dng)};
    wxString seenWildcard;
    // Answers in place of the file dialog and keeps the wildcard it would have been given.
    m_frame->m_chooseFiles = [&](const wxString& wildcard, wxArrayString& chosen) {
        seenWildcard = wildcard;
        for (const wxString& path : paths)
            chosen.Add(path);
        return true;
    };
    wxCommandEvent add(wxEVT_TOOL, ID_TOOL_ADD);
    add.SetEventObject(m_frame->GetToolBar());
    m_frame->ProcessWindowEvent(add);
    // The semicolons make sure a whole entry is matched; the last pattern has none behind it, so
    // it may end its list.
    for (const char* pattern : {";*.dng;", ";*.cr2;", ";*.nef;", ";*.arw;", ";*.raf"})
        EXPECT_NE(seenWildcard.Find(pattern), wxNOT_FOUND) << pattern;
    // Thumbnails are filled in after the event has returned, so they are checked only after this
    // wait.
    WaitForLoading();
    const std::vector<CItem*> items = m_model.GetItems();
    ASSERT_EQ(items.size(), paths.size());
    for (const CItem* item : items) {
        SCOPED_TRACE(item->m_name.ToStdString());
        ASSERT_EQ(item->m_thumb.GetSize(), wxSize(100, 80));
        // The picture is drawn in the thumbnail: its middle holds colours, not the background.
        const wxImage thumb = item->m_thumb.ConvertToImage();
        // Samples the 60 pixels from 20 to 79 of row 50. A pixel counts when its channels differ,
        // which white, grey or black never do.
        int coloured = 0;
        for (int x = 20; x < 80; ++x)
            coloured += thumb.GetRed(x, 50) != thumb.GetGreen(x, 50) ||
                        thumb.GetGreen(x, 50) != thumb.GetBlue(x, 50);
        EXPECT_GT(coloured, 10);
    }
}

}  // namespace
