// SPDX-License-Identifier: GPL-3.0-or-later
// Broken and hostile files dropped on the real window: each is skipped on its own, the list
// keeps working, and what did load converts.
#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "core/item_list.h"
#include "core/picture_files.h"
#include "imaging/image_io.h"
#include "support/bmp_bytes.h"
#include "support/conformance.h"
#include "support/modal_hooks.h"
#include "support/temp_folder.h"
#include "support/tga_bytes.h"
#include "support/window_test.h"
#include "ui/complete_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;

namespace {

// Files no reader may accept: sizes far beyond what the bytes hold, and bad palette indices.
std::vector<std::pair<std::string, std::vector<uint8_t>>> AbsurdFiles()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // BMP: 24-bit, 1,000,000 x 1,000,000, header only.
    files.push_back({"absurd_size.bmp", testsupport::BmpBytes(1000000, 1000000, 24).HeaderOnly()});
    // BMP: 8-bit with a palette of two colours and pixels pointing far past it.
    files.push_back({"bad_palette.bmp", testsupport::BmpBytes(4, 4, 8)
                                            .Palette({{0, 0, 0}, {255, 255, 255}})
                                            .Pixels(std::vector<uint8_t>(16, 200))
                                            .Bytes()});
    // TGA: run-length true colour, 65535 x 65535, with one packet.
    files.push_back(
        {"absurd_size.tga",
         testsupport::TgaBytes(65535, 65535, 10, 24).Pixels({0xff, 1, 2, 3}).Footer().Bytes()});
    // PCX: 65536 x 65536, 8 bits, a few bytes of data.
    std::vector<uint8_t> pcx(128 + 8, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xff;  // Xmax, Ymax 65535
    pcx[65] = 3;
    pcx[67] = 0xff;  // bytes per line 65280
    files.push_back({"absurd_size.pcx", pcx});
    // PNM: 200,000 x 200,000 binary RGB with ten bytes of samples.
    const std::string pnm = "P6\n200000 200000\n255\n0123456789";
    files.push_back({"absurd_size.ppm", std::vector<uint8_t>(pnm.begin(), pnm.end())});
    return files;
}

class HostileFiles : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fs::create_directories(m_folder / "in");
        fs::create_directories(m_folder / "out");
        OpenWindow()->SetModel(&m_model);
    }

    // Copies a file into the drop folder under a name of its own (suites share names).
    wxString Place(const fs::path& from, const std::string& name)
    {
        const fs::path to = m_folder / "in" / name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    CItemList m_model;
};

TEST_F(HostileFiles, AreSkippedOneByOneAndTheSurvivorsConvert)
{
    std::vector<wxString> paths;
    std::set<std::string> mustBeSkipped;
    const fs::path suites = fs::path(RODIVIVAZ_TEST_DATA) / "conformance";
    for (const testsupport::ManifestRow& row : testsupport::Manifest()) {
        if (row.expect == "decode")
            continue;
        std::string name = row.path;
        std::replace(name.begin(), name.end(), '/', '_');
        paths.push_back(Place(suites / row.path, name));
        if (row.expect == "fail")
            mustBeSkipped.insert(name);
    }
    // Our own files of every format, cut short and with bytes overwritten.
    const imaging::Image pattern = testsupport::PatternImage(64, 48, false);
    const struct {
        imaging::ImageType type;
        const char* ext;
    } formats[] = {
        {imaging::ImageType::Bmp, "bmp"}, {imaging::ImageType::Jpeg, "jpg"},
        {imaging::ImageType::Png, "png"}, {imaging::ImageType::Tiff, "tif"},
        {imaging::ImageType::Pcx, "pcx"}, {imaging::ImageType::Tga, "tga"},
        {imaging::ImageType::Jp2, "jp2"}, {imaging::ImageType::J2k, "j2k"},
        {imaging::ImageType::Pnm, "ppm"},
    };
    for (const auto& format : formats) {
        imaging::MemoryWriter writer;
        ASSERT_TRUE(imaging::Encode(pattern, format.type, {}, writer));
        const std::vector<uint8_t> whole = writer.Bytes();
        const std::string stem = std::string("own_") + format.ext;
        testsupport::WriteBytes(m_folder / "in" / (stem + "_header." + format.ext),
                                std::vector<uint8_t>(whole.begin(), whole.begin() + 12));
        testsupport::WriteBytes(
            m_folder / "in" / (stem + "_half." + format.ext),
            std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
        mustBeSkipped.insert(stem + "_header." + format.ext);
        std::vector<uint8_t> scrambled = whole;
        for (size_t i = 7; i < scrambled.size(); i += 13)
            scrambled[i] = uint8_t(scrambled[i] * 31 + 17);
        testsupport::WriteBytes(m_folder / "in" / (stem + "_scrambled." + format.ext), scrambled);
        for (const char* kind : {"_header.", "_half.", "_scrambled."})
            paths.push_back((m_folder / "in" / (stem + kind + format.ext)).string());
    }
    for (const auto& [name, bytes] : AbsurdFiles()) {
        testsupport::WriteBytes(m_folder / "in" / name, bytes);
        paths.push_back((m_folder / "in" / name).string());
        mustBeSkipped.insert(name);
    }
    // A good picture among them, at the end.
    testsupport::WritePicture(pattern, m_folder / "in" / "good.png", imaging::ImageType::Png);
    paths.push_back((m_folder / "in" / "good.png").string());

    Drop(paths);
    WaitForLoading();
    std::vector<std::string> listed;
    for (const CItem* item : m_model.GetItems())
        listed.push_back(item->m_name.utf8_string());
    ASSERT_EQ(m_frame->GetGrid().GetItemCount(), int(listed.size()));
    for (const std::string& name : listed)
        EXPECT_EQ(mustBeSkipped.count(name), 0u) << name << " should have been skipped";
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), "good.png");

    // Every survivor converts, or fails alone with the run going on.
    EditSettings([this](SettingsTexts& t) {
        t.outputFolder = (m_folder / "out").string();
        t.format = "png";
    });
    wxCommandEvent start(wxEVT_BUTTON, ID_START);
    wxTEST_DIALOG(
        m_frame->ProcessWindowEvent(start),
        testsupport::ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
        testsupport::ExpectAndDo<CompleteDialog>([](CompleteDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Complete");
            return wxID_OK;
        }));
    const fs::path goodOut = m_folder / "out" / "good.png";
    ASSERT_TRUE(fs::exists(goodOut));
    EXPECT_EQ(testsupport::ReadPicture(goodOut).Width(), 64u);
    for (const auto& entry : fs::directory_iterator(m_folder / "out"))
        EXPECT_TRUE(testsupport::ReadPicture(entry.path()).IsValid()) << entry.path();
}

}  // namespace
