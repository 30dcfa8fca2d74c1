// SPDX-License-Identifier: GPL-3.0-or-later
// rodivivaz-cli on camera raw files: developed by content whatever their names, their EXIF
// carried, a cut-short file named with its reason while the others convert.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "support/dng_file.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program once on five inputs whose names and contents partly disagree, then checks
// the exit status, the lines on standard error, the size of each picture written and the EXIF of
// one. WriteBytes puts three kinds of raw data in place: a real CR2, its first half, and DNG files
// built in memory; the fifth input is a JPEG saved under a raw file's name. The one damaged input
// must turn the exit status to 1 without keeping the other four from being written.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(CliRaw, ConvertsRawFilesByContentWithTheirExifAndNamesTheDamagedOne)
{
    const fs::path dir = fs::path(testing::TempDir()) / "cli_raw";
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const std::vector<uint8_t> cr2 =
        testsupport::ReadBytes(testsupport::DataPath("raw/IMG_5952.CR2"));
    ASSERT_FALSE(cr2.empty());
    WriteBytes(dir / "IMG_5952.CR2", cr2);
    WriteBytes(dir / "cut.cr2", {cr2.begin(), cr2.begin() + long(cr2.size() / 2)});
    const imaging::Image picture = testsupport::PatchPicture(120, 80);
    testsupport::DngSpec spec;
    // The spec keeps a pointer, so picture has to live until MakeDng has run.
    spec.picture = &picture;
    spec.orientation = 6;
    WriteBytes(dir / "named.tif", testsupport::MakeDng(spec));
    testsupport::DngSpec previewOnly;
    previewOnly.picture = &picture;
    previewOnly.preview = &picture;
    previewOnly.sensorData = false;
    WriteBytes(dir / "preview.dng", testsupport::MakeDng(previewOnly));
    ASSERT_TRUE(
        imaging::SaveFile(picture, (dir / "phone.nef").string(), imaging::ImageType::Jpeg, {}));

    // RODIVIVAZ_CLI has to be a string literal here: it is joined to its neighbours by standing
    // next to them.
    const std::string command = "cd '" + dir.string() +
                                "' && '" RODIVIVAZ_CLI
                                "' --output out --metadata personal IMG_5952.CR2 cut.cr2 "
                                "named.tif phone.nef preview.dng 2>errors.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream errors(dir / "errors.txt");
    const std::string reason((std::istreambuf_iterator<char>(errors)), {});
    // A line for the cut file, and one telling that only a preview was read.
    EXPECT_EQ(reason.rfind("cut.cr2: raw: ", 0), 0u) << reason;
    // The messages follow the order of the inputs, so the notice for preview.dng starts right
    // after the first line break.
    const size_t second = reason.find('\n') + 1;
    EXPECT_EQ(reason.substr(second), "preview.dng: raw: the file holds no sensor data we can read; "
                                     "its preview is shown\n");

    // named.tif was built 120 by 80 with orientation 6, a quarter turn, so its upright output is
    // 80 by 120.
    const struct {
        const char* name;
        uint32_t width, height;
    } outputs[] = {{"IMG_5952.jpg", 3522, 2348},
                   {"named.jpg", 80, 120},
                   {"phone.jpg", 120, 80},
                   {"preview.jpg", 120, 80}};

    for (const auto& o : outputs) {
        imaging::Image image;
        ASSERT_TRUE(
            imaging::LoadFile((dir / "out" / o.name).string(), imaging::ImageType::None, {}, image))
            << o.name;
        EXPECT_EQ(image.Width(), o.width) << o.name;
        EXPECT_EQ(image.Height(), o.height) << o.name;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "cut.jpg"));
    // The camera's EXIF, upright, and still there with personal data removed.
    const std::string tags =
        testsupport::CommandOutput("exiftool -s -s -s -Model -ISO -ExposureTime -Orientation# '" +
                                   (dir / "out" / "IMG_5952.jpg").string() + "'");
    // Four tags are asked for and three lines come back: exiftool prints nothing for a missing
    // tag, so the output carries no Orientation that would turn it again.
    EXPECT_EQ(tags, "Canon EOS 30D\n640\n1/400\n") << tags;
}

}  // namespace
