// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting pictures into the thumbnail box, and the worker's reports.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "core/item.h"
#include "core/thumbnail.h"
#include "core/thumbnail_loader.h"
#include "imaging/colour.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

TEST(ThumbnailRect, FollowsTheWorkedExamplesAndTheExtremes)
{
    // The smaller of the two ratios decides, a picture is never enlarged, and fractions are
    // dropped. 400 x 300 is scaled by 100/400 to 100 x 75, and the 5 spare rows put it at y = 2.
    // 64 x 48 keeps its size at (36 / 2, 32 / 2). 1000 x 10 comes to exactly one row, but 10 x
    // 1000 would be 0.8 columns wide and ends with width 0.
    const struct {
        uint32_t iw, ih;
        wxRect expected;
    } cases[] = {
        {400, 300, wxRect(0, 2, 100, 75)}, {300, 400, wxRect(20, 0, 60, 80)},
        {64, 48, wxRect(18, 16, 64, 48)},  {100, 80, wxRect(0, 0, 100, 80)},
        {200, 160, wxRect(0, 0, 100, 80)}, {1000, 10, wxRect(0, 39, 100, 1)},
        {10, 1000, wxRect(50, 0, 0, 80)},  {1, 1, wxRect(49, 39, 1, 1)},
        {101, 80, wxRect(0, 0, 100, 79)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << " x " << c.ih);
        EXPECT_EQ(ThumbnailRect(100, 80, c.iw, c.ih), c.expected);
    }
}

TEST(RenderThumbnail, CentresASmallPictureInAWhiteBoxWithAGreyFrame)
{
    imaging::Image image;
    ASSERT_TRUE(image.Allocate(64, 48, false));
    std::fill(image.Pixels(), image.Pixels() + 64 * 48 * 3, 0);  // black
    const wxImage box = RenderThumbnail(image, 100, 80, true);
    ASSERT_TRUE(box.IsOk());
    EXPECT_EQ(box.GetSize(), wxSize(100, 80));
    const auto rgb = [&](int x, int y) {
        return wxColour(box.GetRed(x, y), box.GetGreen(x, y), box.GetBlue(x, y));
    };
    // With the last argument true the grey frame runs along the edge of the box, not around the
    // picture.
    EXPECT_EQ(rgb(0, 0), wxColour(181, 181, 181));
    EXPECT_EQ(rgb(99, 79), wxColour(181, 181, 181));
    EXPECT_EQ(rgb(50, 0), wxColour(181, 181, 181));
    // The picture covers columns 18 to 81 and rows 16 to 63. The probes take its first and last
    // pixel and the columns just outside, so a shift by one pixel shows.
    EXPECT_EQ(rgb(17, 40), wxColour(255, 255, 255));
    EXPECT_EQ(rgb(18, 16), wxColour(0, 0, 0));
    EXPECT_EQ(rgb(81, 63), wxColour(0, 0, 0));
    EXPECT_EQ(rgb(82, 40), wxColour(255, 255, 255));
}

// For a doubled screen the box has twice the pixels a side and the picture lands where it does
// in the box of points; on a dark list the box takes the list's colour instead of white.
TEST(RenderThumbnail, DrawsForTheScreensScaleAndTheListsColours)
{
    imaging::Image image;
    ASSERT_TRUE(image.Allocate(64, 48, false));
    std::fill(image.Pixels(), image.Pixels() + 64 * 48 * 3, 0);  // black
    const wxColour dark(40, 40, 44);
    // A nearly white list of 250 still gets a pure white box, while the dark list's own colour is
    // taken unchanged, with a frame 48 lighter in each channel: 40, 40, 44 becomes 88, 88, 92.
    const struct {
        const char* what;
        ThumbLook look;
        wxSize size;
        wxColour fill, frame;
    } cases[] = {
        {"light list",
         ThumbLookFor(wxColour(255, 255, 255), 1),
         {100, 80},
         {255, 255, 255},
         {181, 181, 181}},
        {"light list, doubled",
         ThumbLookFor(wxColour(250, 250, 250), 2),
         {200, 160},
         {255, 255, 255},
         {181, 181, 181}},
        {"dark list, doubled", ThumbLookFor(dark, 2), {200, 160}, dark, {88, 88, 92}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The box is still asked for as 100 x 80 points; the look carries the scale that turns it
        // into 200 x 160 pixels.
        const wxImage box = RenderThumbnail(image, 100, 80, true, c.look);
        ASSERT_TRUE(box.IsOk());
        EXPECT_EQ(box.GetSize(), c.size);
        // Pixels per point, 1 or 2. The probes below are given in points and multiplied by it, so
        // point (18, 16) is read at pixel (36, 32) on the doubled screen.
        const int s = c.size.x / 100;
        const auto rgb = [&](int x, int y) {
            return wxColour(box.GetRed(x * s, y * s), box.GetGreen(x * s, y * s),
                            box.GetBlue(x * s, y * s));
        };
        EXPECT_EQ(rgb(0, 0), c.frame);
        // The last pixel of the first point: column 1 at scale 2, where a frame only one pixel
        // wide would already have ended.
        EXPECT_EQ(wxColour(box.GetRed(s - 1, 40 * s), box.GetGreen(s - 1, 40 * s),
                           box.GetBlue(s - 1, 40 * s)),
                  c.frame);  // a point wide
        EXPECT_EQ(wxColour(c.look.fill.r, c.look.fill.g, c.look.fill.b), c.fill);
        EXPECT_EQ(rgb(17, 40), c.fill);
        EXPECT_EQ(rgb(18, 16), wxColour(0, 0, 0));
        EXPECT_EQ(rgb(81, 63), wxColour(0, 0, 0));
        EXPECT_EQ(rgb(82, 40), c.fill);
        // Its bitmap is 100 x 80 points whatever its pixels.
        const wxBitmap bitmap = ThumbBitmap(box);
        EXPECT_EQ(bitmap.GetLogicalSize(), wxSize(100, 80));
        EXPECT_EQ(bitmap.GetScaleFactor(), double(s));
    }
}

TEST(RenderThumbnail, ShowsAProfiledPictureInScreenColours)
{
    imaging::Image image;
    ASSERT_TRUE(image.Allocate(64, 48, false));
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            image.SetPixel(x, y, {200, 100, 50});
    // White point and primaries are those of a wide-gamut space, so the same pixel values stand
    // for another colour in sRGB.
    image.Meta().iccProfile = imaging::MakeRgbProfile(
        {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, 1 / 2.2);
    imaging::Image screen;
    // The conversion is done on a copy, leaving the original its profile and its pixels for
    // RenderThumbnail to convert by itself.
    ASSERT_TRUE(image.Clone(screen));
    imaging::ConvertToSrgb(screen);
    const imaging::Rgb expected = screen.GetPixel(0, 0);
    // If the conversion left this colour as it was, the check below would also pass for a
    // thumbnail that ignores the profile.
    ASSERT_FALSE(expected == image.GetPixel(0, 0));
    const wxImage box = RenderThumbnail(image, 100, 80, true);
    EXPECT_EQ(wxColour(box.GetRed(50, 40), box.GetGreen(50, 40), box.GetBlue(50, 40)),
              wxColour(expected.r, expected.g, expected.b));
    // Column 10 lies left of the picture, which starts at column 18: the box's white is not put
    // through the profile.
    EXPECT_EQ(wxColour(box.GetRed(10, 40), box.GetGreen(10, 40), box.GetBlue(10, 40)),
              wxColour(255, 255, 255));
}

TEST(RenderThumbnail, FramesThePictureInBlackForThePreview)
{
    imaging::Image image;
    ASSERT_TRUE(image.Allocate(960, 360, false));
    std::fill(image.Pixels(), image.Pixels() + size_t(960) * 360 * 3, 200);
    const wxImage box = RenderThumbnail(image, 480, 360, false);
    // 960 x 360 fits as 480 x 180 at y = 90; its frame is black, the box edge stays white.
    EXPECT_EQ(box.GetRed(0, 0), 255);
    // The picture fills rows 90 to 269 and columns 0 to 479, so these two probes are its opposite
    // corners. Row 89 is the last one above it, and (240, 180) lies inside, where the even grey of
    // 200 survives the scaling.
    EXPECT_EQ(box.GetRed(0, 90), 0);
    EXPECT_EQ(box.GetRed(479, 269), 0);
    EXPECT_EQ(box.GetRed(240, 89), 255);
    EXPECT_EQ(box.GetRed(240, 180), 200);
}

TEST(RenderThumbnail, UsesTheSourceSizeOfAReducedDecode)
{
    imaging::Image image;
    // The pixels a decode at one eighth would give for 4001 x 3001, with both sides rounded up:
    // 500.125 to 501 and 375.125 to 376. The source size is recorded beside them.
    ASSERT_TRUE(image.Allocate(501, 376, false));
    image.SetSourceSize(4001, 3001);
    EXPECT_EQ(ThumbnailRect(100, 80, 4001, 3001), wxRect(0, 2, 100, 75));
    const wxImage box = RenderThumbnail(image, 100, 80, true);
    EXPECT_TRUE(box.IsOk());
}

// Collects the worker's reports on the main thread.
class ReportCollector : public wxEvtHandler {
public:
    ReportCollector() { Bind(wxEVT_LOAD_THUMB, &ReportCollector::OnReport, this); }
    void OnReport(wxCommandEvent& event)
    {
        statuses.push_back(event.GetInt());
        // The item's address travels as client data; the event that ends a batch carries null
        // instead.
        items.push_back(static_cast<CItem*>(event.GetClientData()));
        // Only a LoadThumbEvent has a picture, so pictures line up with statuses by index only
        // while every report is of that type.
        if (auto* report = dynamic_cast<LoadThumbEvent*>(&event))
            pictures.push_back(report->m_picture);
    }
    std::vector<int> statuses;
    std::vector<CItem*> items;
    std::vector<wxImage> pictures;
};

void PumpUntil(const std::function<bool()>& done)
{
    // No event loop runs during a test, so queued reports reach the collector only through this
    // call. It gives up after 2000 rounds, at least 10 seconds of sleep, without reporting it;
    // callers have to check what arrived.
    for (int i = 0; i < 2000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
}

// A picture big enough that its decode takes far longer than a small file's.
std::string SlowPicture()
{
    const std::string path = testing::TempDir() + "slow.png";
    imaging::Image big;
    EXPECT_TRUE(big.Allocate(3000, 2000, false));
    // Fills every byte of each row with a varying pattern, cut to its low 8 bits. At x = 100, y =
    // 10 that is 830 ^ 7 = 825, stored as 57.
    for (uint32_t y = 0; y < big.Height(); ++y)
        for (uint32_t x = 0; x < big.Width() * 3; ++x)
            big.Row(y)[x] = uint8_t((x * 7 + y * 13) ^ (x * y >> 7));
    EXPECT_TRUE(imaging::SaveFile(big, path, imaging::ImageType::Png, {}));
    return path;
}

TEST(ThumbLoaders, ReportEachEntryInBatchOrderThenTheEnd)
{
    const std::string bad = testing::TempDir() + "broken.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // worker opens the file.
    std::ofstream(bad) << "not a picture at all";
    const std::string slow = SlowPicture();
    for (unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        // The first file is slow: with several workers the others finish before it.
        CItem first, broken, good1, good2, good3;
        first.m_path = slow;
        broken.m_path = bad;
        good1.m_path = testsupport::DataPath("conformance/pngsuite/basn2c08.png");
        good2.m_path = testsupport::DataPath("conformance/bmpsuite/g/rgb24.bmp");
        good3.m_path = good1.m_path;
        // Declared before the loaders and so destroyed after them, since they hold a pointer to
        // it; the items outlive both.
        ReportCollector collector;
        ThumbLoaders loaders(&collector, workers);
        loaders.Start({&first, &broken, &good1, &good2, &good3});
        good1.m_path = "/changed/after/handing/over.png";  // the batch took its own copy
        // Five entries and the end of the batch make six reports.
        PumpUntil([&] { return collector.statuses.size() == 6; });

        // The order is the same for one worker and for three: faster files wait for the slow first
        // one, and a broken file reports its failure in its own place without ending the batch.
        EXPECT_EQ(collector.statuses, (std::vector<int>{THUMB_READY, THUMB_FAILED, THUMB_READY,
                                                        THUMB_READY, THUMB_READY, THUMB_DONE}));
        EXPECT_EQ(collector.items,
                  (std::vector<CItem*>{&first, &broken, &good1, &good2, &good3, nullptr}));
        ASSERT_EQ(collector.pictures.size(), 6u);
        EXPECT_EQ(collector.pictures[0].GetSize(), wxSize(100, 80));
        EXPECT_FALSE(collector.pictures[1].IsOk());
        EXPECT_TRUE(first.m_thumb.IsNull());  // bitmaps are made on the main thread
    }
}

TEST(ThumbLoaders, OverlappingBatchesEachReportInTheirOwnOrder)
{
    // Sized once and never grown, because the loaders are given pointers to its elements.
    std::vector<CItem> items(9);
    items[0].m_path = SlowPicture();
    for (size_t i = 1; i < items.size(); ++i)
        items[i].m_path = testsupport::DataPath("conformance/pngsuite/basn2c08.png");
    ReportCollector collector;
    ThumbLoaders loaders(&collector, 2);
    loaders.Start({&items[0], &items[1], &items[2], &items[3]});
    loaders.Start({&items[4], &items[5], &items[6], &items[7], &items[8]});
    // Four entries and an end, then five entries and an end: 11 reports.
    PumpUntil([&] { return collector.statuses.size() == 11; });
    ASSERT_EQ(collector.items.size(), 11u);
    // Each batch's entries come in its order, and its end right after its last entry.
    std::vector<CItem*> first, second;
    int ends = 0;
    for (size_t i = 0; i < collector.items.size(); ++i) {
        CItem* item = collector.items[i];
        if (!item) {
            ++ends;
            // The two batches may interleave, but the report just before an end has to be the last
            // entry of a batch.
            EXPECT_TRUE(collector.items[i - 1] == &items[3] || collector.items[i - 1] == &items[8]);
            continue;
        }
        (item < &items[4] ? first : second).push_back(item);
    }
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(first, (std::vector<CItem*>{&items[0], &items[1], &items[2], &items[3]}));
    EXPECT_EQ(second, (std::vector<CItem*>{&items[4], &items[5], &items[6], &items[7], &items[8]}));
}

TEST(ThumbLoaders, StopAllDropsTheReportsAndWaitsForTheWorkers)
{
    std::vector<CItem> items(20);
    std::vector<CItem*> batch;
    // Each of the two workers starts on a slow picture, so both are still at work when the
    // batch is stopped, however late this thread gets to look.
    items[0].m_path = items[1].m_path = SlowPicture();
    for (CItem& item : items) {
        // Only the two slow items have a path by now; an empty one marks the items still to be
        // given the small file.
        if (item.m_path.empty())
            item.m_path = testsupport::DataPath("conformance/pngsuite/basn2c08.png");
        batch.push_back(&item);
    }
    ReportCollector collector;
    ThumbLoaders loaders(&collector, 2);
    loaders.Start(batch);
    EXPECT_EQ(LoadThumbThread::Running(), 2);
    loaders.StopAll();
    // Zero as soon as StopAll returns, which shows that it waited for the workers and did not
    // merely ask them to stop.
    EXPECT_EQ(LoadThumbThread::Running(), 0);
    // Delivers whatever is still queued. Without it the collector would have seen nothing, and the
    // check for a missing end would prove nothing.
    wxTheApp->ProcessPendingEvents();
    // The slow first entry holds the reports back, and once stopped nothing more is posted:
    // the batch never reaches its end.
    EXPECT_TRUE(std::find(collector.statuses.begin(), collector.statuses.end(), THUMB_DONE) ==
                collector.statuses.end());
}

}  // namespace
