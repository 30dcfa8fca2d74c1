// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window opens and how it takes more room: within the work area, its title bar
// on the screen, the list taking what the window gains.
#include <gtest/gtest.h>
#include <wx/app.h>

#include "support/window_test.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"
#include "ui/skins.h"
#include "ui/thumb_grid.h"
#include "ui/window_place.h"

namespace {

TEST(WindowPlace, TheSizeAndPlaceStayWithinTheWorkArea)
{
    const wxRect screen(0, 0, 1920, 1080);
    const wxRect scaled(0, 27, 683, 357);  // 1366 x 768 at twice the scale, a top panel
    const struct {
        const char* what;
        wxSize wanted;
        wxRect area;
        wxSize size;
    } sizes[] = {
        {"nothing remembered", wxDefaultSize, screen, {620, 590}},
        {"remembered", {1400, 900}, screen, {1400, 900}},
        {"larger than the screen", {2500, 1200}, screen, {1920, 1080}},
        {"a scaled small screen", wxDefaultSize, scaled, {620, 357}},
        {"no display known", {800, 700}, wxRect(), {800, 700}},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitWindowSize(c.wanted, c.area), c.size);
    }
    const struct {
        const char* what;
        wxRect rect;
        wxRect area;
        wxPoint at;
    } places[] = {
        {"inside", {100, 100, 620, 590}, screen, {100, 100}},
        {"title bar above the top", {30, -118, 620, 357}, scaled, {30, 27}},
        {"past the right and the bottom", {1500, 900, 620, 590}, screen, {1300, 490}},
        {"left of the screen", {-50, 10, 620, 300}, scaled, {0, 27}},
        {"wider than the area", {10, 40, 800, 300}, scaled, {0, 40}},
    };
    for (const auto& c : places) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeepOnScreen(c.rect, c.area).GetPosition(), c.at);
        EXPECT_EQ(KeepOnScreen(c.rect, c.area).GetSize(), c.rect.GetSize());
    }
}

// On a dark tool bar a tool picture's dark greys turn light and its colours stay; on a light one
// nothing changes.
TEST(WindowTheme, ToolPicturesStayVisibleOnADarkToolBar)
{
    wxImage picture(3, 1);
    picture.SetRGB(0, 0, 60, 64, 66);   // the grey of a glyph
    picture.SetRGB(1, 0, 200, 30, 40);  // a red
    picture.SetRGB(2, 0, 240, 240, 240);
    const auto pixel = [](const wxBitmap& bitmap, int x) {
        const wxImage image = bitmap.ConvertToImage();
        return wxColour(image.GetRed(x, 0), image.GetGreen(x, 0), image.GetBlue(x, 0));
    };
    const wxBitmap onLight = ForBackground(wxBitmap(picture), wxColour(240, 240, 240));
    EXPECT_EQ(pixel(onLight, 0), wxColour(60, 64, 66));
    const wxBitmap onDark = ForBackground(wxBitmap(picture), wxColour(45, 45, 45));
    EXPECT_GT(pixel(onDark, 0).Red(), 180);
    EXPECT_EQ(pixel(onDark, 1), wxColour(200, 30, 40));
    EXPECT_EQ(pixel(onDark, 2), wxColour(240, 240, 240));
}

class WindowSize : public testsupport::WindowTest {};

TEST_F(WindowSize, TheListTakesTheRoomTheWindowGains)
{
    MainFrame* f = OpenWindow();
    f->Show();
    wxYield();
    ThumbGrid& grid = f->GetGrid();
    for (int i = 0; i < 40; ++i)
        grid.InsertItem(i, wxString::Format("p%02d.png", i), -1);
    const wxSize gridBefore = grid.GetClientSize();
    const wxSize settingsBefore = f->GetSettings().GetSize();
    const int columnsBefore = grid.GetColumnCount();

    f->SetSize(1200, 900);
    for (int i = 0; i < 5; ++i)
        wxYield();
    EXPECT_EQ(grid.GetItemCount(), 40);
    EXPECT_GT(grid.GetColumnCount(), columnsBefore);
    EXPECT_EQ(grid.GetColumnCount(), (grid.GetClientSize().x - 8) / ThumbGrid::kPitch);
    EXPECT_GE(grid.GetClientSize().y - gridBefore.y, 900 - 590 - 2);
    EXPECT_EQ(f->GetSettings().GetSize().y, settingsBefore.y);  // the settings keep their height
    // The last entry is still where the reflowed grid says.
    wxRect last;
    ASSERT_TRUE(grid.GetItemRect(39, last));
    EXPECT_EQ(grid.HitTest(last.GetPosition() + wxPoint(50, 40)), 39);
}

TEST_F(WindowSize, ItOpensAtTheSizeItWasLeftAt)
{
    MainFrame* f = OpenWindow();
    f->Show();
    wxYield();
    const wxSize first = f->GetClientSize();
    f->SetSize(1000, 800);
    for (int i = 0; i < 5; ++i)
        wxYield();
    const wxSize left = f->GetClientSize();
    CloseWindow();
    AppSettings::DeleteInstance();  // saves the file; the next window loads it again
    f = OpenWindow();
    EXPECT_EQ(f->GetClientSize(), left);
    // Shown and left as it opened, it keeps what it was given.
    f->Show();
    for (int i = 0; i < 5; ++i)
        wxYield();
    CloseWindow();
    AppSettings::DeleteInstance();
    EXPECT_EQ(AppSettings::GetInstance()->GetWindowSize(), left);
    EXPECT_NE(left, first);
}

}  // namespace
