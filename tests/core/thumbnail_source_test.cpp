// SPDX-License-Identifier: GPL-3.0-or-later
// The loaders' thumbnails drawn from what a JPEG file holds look as those of the whole decode:
// the same pixels from a progressive file's first scans, the same layout from a camera preview,
// and the whole decode where the preview has bars.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "core/item.h"
#include "core/thumbnail_loader.h"
#include "imaging/image_io.h"
#include "support/jpeg_preview.h"
#include "support/natural_picture.h"
#include "support/test_data.h"

namespace {

// The thumbnail the loaders draw of `path`, decoding as `decoding` says.
wxImage LoadedThumbnail(const std::string& path, ThumbDecoding decoding)
{
    class Collector : public wxEvtHandler {
    public:
        Collector()
        {
            Bind(wxEVT_LOAD_THUMB, [this](wxCommandEvent& event) {
                if (event.GetInt() == THUMB_DONE)
                    done = true;
                else if (auto* report = dynamic_cast<LoadThumbEvent*>(&event))
                    picture = report->m_picture;
            });
        }
        bool done = false;
        wxImage picture;
    } collector;
    CItem item;
    item.m_path = path;
    ThumbLoaders loaders(&collector, 1, decoding);
    loaders.Start({&item});
    for (int i = 0; i < 2000 && !collector.done; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(2);
    }
    return collector.picture;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

wxColour At(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(ThumbnailSource, AProgressiveFilesFirstScansDrawTheSameThumbnail)
{
    imaging::EncodeOptions progressive;
    progressive.progressive = imaging::EncodeOptions::Progressive::Yes;
    const std::string path = testing::TempDir() + "progressive.jpg";
    ASSERT_OK(imaging::SaveFile(testsupport::NaturalPicture(1203, 805), path,
                                imaging::ImageType::Jpeg, progressive));
    const wxImage quick = LoadedThumbnail(path, ThumbDecoding::Quickest);
    EXPECT_TRUE(SamePixels(quick, LoadedThumbnail(path, ThumbDecoding::WholeFile)));
}

TEST(ThumbnailSource, APreviewIsLaidOutAsThePictureAndABarredOneIsNotUsed)
{
    using testsupport::ExifWithPreview;
    using testsupport::PreviewJpeg;
    // 3:2 photographs: a preview of that shape, and a 4:3 one with bars above and below.
    const std::string fitting =
        WriteFile("fitting.jpg",
                  testsupport::PhotoWithExif(1200, 800, ExifWithPreview(1, PreviewJpeg(160, 107))));
    const std::string barred =
        WriteFile("barred.jpg",
                  testsupport::PhotoWithExif(1200, 800, ExifWithPreview(1, PreviewJpeg(160, 120))));

    const wxImage fromPreview = LoadedThumbnail(fitting, ThumbDecoding::Quickest);
    const wxImage fromPicture = LoadedThumbnail(fitting, ThumbDecoding::WholeFile);
    ASSERT_TRUE(fromPreview.IsOk());
    ASSERT_TRUE(fromPicture.IsOk());
    // Both 100 x 66 from row 7 on, white above and below; the preview's red corner at the
    // top left of one, the photograph's blue in the other.
    const auto near = [](const wxColour& c, imaging::Rgb rgb) {
        return std::abs(c.Red() - rgb.r) < 10 && std::abs(c.Green() - rgb.g) < 10 &&
               std::abs(c.Blue() - rgb.b) < 10;
    };
    for (const wxImage* thumb : {&fromPreview, &fromPicture}) {
        EXPECT_EQ(At(*thumb, 20, 6), wxColour(255, 255, 255));
        EXPECT_EQ(At(*thumb, 20, 73), wxColour(255, 255, 255));
    }
    EXPECT_TRUE(near(At(fromPreview, 20, 7), testsupport::kPreviewCorner));
    EXPECT_TRUE(near(At(fromPreview, 80, 70), testsupport::kPreviewRest));
    EXPECT_TRUE(near(At(fromPicture, 20, 7), testsupport::kPhotoColour));
    EXPECT_TRUE(near(At(fromPicture, 80, 72), testsupport::kPhotoColour));
    EXPECT_TRUE(SamePixels(LoadedThumbnail(barred, ThumbDecoding::Quickest),
                           LoadedThumbnail(barred, ThumbDecoding::WholeFile)));
}

}  // namespace
