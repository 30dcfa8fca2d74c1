// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for the main window's tests: a program folder of the test's own (with the tool
// pictures), the settings object reading from it, and the real MainFrame.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "support/temp_folder.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace testsupport {

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeFolderForTest("window_");
        if (WithPictures())
            std::filesystem::copy(std::filesystem::path(RODIVIVAZ_TEST_DATA) / ".." / ".." /
                                      "skins",
                                  m_folder / "skins");
        AppSettings::DeleteInstance();
        AppSettings::SetProgramFolder(m_folder.string());
    }
    void TearDown() override
    {
        CloseWindow();
        AppSettings::DeleteInstance();
        AppSettings::SetProgramFolder(wxEmptyString);
    }

    // Whether the program folder gets the tool pictures.
    virtual bool WithPictures() const { return true; }

    // Builds the window as the program does; the settings file is read now.
    MainFrame* OpenWindow()
    {
        m_frame = CreateMainWindow();
        return m_frame;
    }
    // Drops the paths on the window, as a file manager does.
    void Drop(const std::vector<wxString>& paths)
    {
        wxString* files = new wxString[paths.size()];  // the event delete[]s it
        std::copy(paths.begin(), paths.end(), files);
        wxDropFilesEvent event(wxEVT_DROP_FILES, int(paths.size()), files);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }
    // Changes what the settings pages show, as a person would type it.
    void EditSettings(const std::function<void(SettingsTexts& texts)>& change)
    {
        SettingsTexts texts = m_frame->GetSettings().GetTexts();
        change(texts);
        m_frame->GetSettings().SetTexts(texts);
    }
    // The `index`-th control of type T on settings page `page`, in the order the page holds
    // them; null when there is none. For what only the control itself can show (its layout, its
    // tooltip, what typing into it does).
    template <class T> T* FindOnPage(size_t page, int index = 0) const
    {
        for (wxWindow* child : m_frame->GetSettings().GetPage(page)->GetChildren())
            if (auto* control = dynamic_cast<T*>(child); control && index-- == 0)
                return control;
        return nullptr;
    }
    wxWindow* StartButton() const { return m_frame->FindWindow(ID_START); }
    // The commands a loading batch disables are all back.
    bool CommandsEnabled() const
    {
        const wxToolBar* tools = m_frame->GetToolBar();
        return StartButton()->IsEnabled() && tools->GetToolEnabled(ID_TOOL_ADD) &&
               tools->GetToolEnabled(ID_TOOL_REMOVE) && tools->GetToolEnabled(ID_TOOL_CLEAR);
    }
    // Lets the loaders' reports arrive until the commands come back (a minute at most).
    void WaitForLoading()
    {
        for (int i = 0; i < 12000 && !CommandsEnabled(); ++i) {
            wxTheApp->ProcessPendingEvents();
            wxMilliSleep(5);
        }
        ASSERT_TRUE(CommandsEnabled());
    }
    // Destroys the window at once, as closing it does.
    void CloseWindow()
    {
        delete m_frame;
        m_frame = nullptr;
    }

    std::filesystem::path m_folder;
    MainFrame* m_frame = nullptr;
};

}  // namespace testsupport
