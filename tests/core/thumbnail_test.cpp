// Fitting pictures into the thumbnail box, and the worker's reports.
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "core/item.h"
#include "core/thumbnail.h"
#include "core/thumbnail_loader.h"
#include "support/test_data.h"

namespace {

TEST(ThumbnailRect, FollowsTheWorkedExamplesAndTheExtremes)
{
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
    EXPECT_EQ(rgb(0, 0), wxColour(181, 181, 181));
    EXPECT_EQ(rgb(99, 79), wxColour(181, 181, 181));
    EXPECT_EQ(rgb(50, 0), wxColour(181, 181, 181));
    EXPECT_EQ(rgb(17, 40), wxColour(255, 255, 255));
    EXPECT_EQ(rgb(18, 16), wxColour(0, 0, 0));
    EXPECT_EQ(rgb(81, 63), wxColour(0, 0, 0));
    EXPECT_EQ(rgb(82, 40), wxColour(255, 255, 255));
}

TEST(RenderThumbnail, FramesThePictureInBlackForThePreview)
{
    imaging::Image image;
    ASSERT_TRUE(image.Allocate(960, 360, false));
    std::fill(image.Pixels(), image.Pixels() + size_t(960) * 360 * 3, 200);
    const wxImage box = RenderThumbnail(image, 480, 360, false);
    // 960 x 360 fits as 480 x 180 at y = 90; its frame is black, the box edge stays white.
    EXPECT_EQ(box.GetRed(0, 0), 255);
    EXPECT_EQ(box.GetRed(0, 90), 0);
    EXPECT_EQ(box.GetRed(479, 269), 0);
    EXPECT_EQ(box.GetRed(240, 89), 255);
    EXPECT_EQ(box.GetRed(240, 180), 200);
}

TEST(RenderThumbnail, UsesTheSourceSizeOfAReducedDecode)
{
    imaging::Image image;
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
        items.push_back(static_cast<CItem*>(event.GetClientData()));
        if (auto* report = dynamic_cast<LoadThumbEvent*>(&event))
            pictures.push_back(report->m_picture);
    }
    std::vector<int> statuses;
    std::vector<CItem*> items;
    std::vector<wxImage> pictures;
};

void PumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
}

TEST(LoadThumbThread, ReportsEachEntryInOrderThenTheEnd)
{
    const std::string bad = testing::TempDir() + "broken.png";
    std::ofstream(bad) << "not a picture at all";
    CItem good1, broken, good2;
    good1.m_path = testsupport::DataPath("conformance/pngsuite/basn2c08.png");
    broken.m_path = bad;
    good2.m_path = testsupport::DataPath("conformance/bmpsuite/g/rgb24.bmp");

    ReportCollector collector;
    auto sink = std::make_shared<ThumbSink>(&collector);
    LoadThumbThread thread(sink, {&good1, &broken, &good2});
    good1.m_path = "/changed/after/handing/over.png";  // the worker took its own copy
    ASSERT_TRUE(thread.Run());
    PumpUntil([&] { return collector.statuses.size() == 4; });

    EXPECT_EQ(collector.statuses,
              (std::vector<int>{THUMB_READY, THUMB_FAILED, THUMB_READY, THUMB_DONE}));
    EXPECT_EQ(collector.items, (std::vector<CItem*>{&good1, &broken, &good2, nullptr}));
    ASSERT_EQ(collector.pictures.size(), 4u);
    EXPECT_EQ(collector.pictures[0].GetSize(), wxSize(100, 80));
    EXPECT_FALSE(collector.pictures[1].IsOk());
    EXPECT_TRUE(good1.m_thumb.IsNull());  // bitmaps are made on the main thread, by the window
}

TEST(LoadThumbThread, DropsItsReportsOnceTheSinkIsDetached)
{
    std::vector<CItem> items(20);
    std::vector<CItem*> batch;
    for (CItem& item : items) {
        item.m_path = testsupport::DataPath("conformance/pngsuite/basn2c08.png");
        batch.push_back(&item);
    }
    ReportCollector collector;
    auto sink = std::make_shared<ThumbSink>(&collector);
    sink->Detach();
    {
        LoadThumbThread thread(sink, batch);
        ASSERT_TRUE(thread.Run());
        PumpUntil([&] { return thread.IsFinished(); });
        EXPECT_TRUE(thread.IsFinished());  // it stops at once instead of loading the rest
    }
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(collector.statuses.empty());
    EXPECT_EQ(sink.use_count(), 1);
}

}  // namespace
