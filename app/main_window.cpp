// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the program opens it.
#include "app/main_window.h"

#include <cstdlib>

#include "app/app_settings.h"
#include "ui/main_frame.h"

MainFrame* CreateMainWindow()
{
    // Both callers set the program folder before this runs, since the settings file is looked for
    // there.
    AppSettings* settings = AppSettings::GetInstance();  // loads "setting.ini" the first time
    // Values are matched by position, so their order has to follow the declaration of
    // FrameSettings.
    const FrameSettings initial{AppSettings::GetProgramFolder(), settings->GetOutput(),
                                settings->GetFormat(),           settings->GetOutputChoices(),
                                settings->GetSizeChoices(),      settings->GetWindowSize(),
                                settings->GetMaximised(),        settings->GetMarkChoices(),
                                settings->GetPageFields(),       settings->GetPreset()};
    // Resizable and maximisable: the list takes the room a person gives the window.
    MainFrame* frame =
        new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, initial);
    // Captures nothing and asks for the settings object again when called, so the window must be
    // destroyed before AppSettings::DeleteInstance. The program folder is the one initial value
    // not handed back.
    frame->m_saveSettings = [](const FrameSettings& final) {
        AppSettings* settings = AppSettings::GetInstance();
        settings->SetOutput(final.outputFolder);
        settings->SetFormat(final.format);
        settings->SetOutputChoices(final.output);
        settings->SetSizeChoices(final.size);
        settings->SetMarkChoices(final.mark);
        settings->SetPageFields(final.fields);
        settings->SetWindowSize(final.windowSize, final.maximised);
        settings->SetPreset(final.preset);
    };
    return frame;
}

void PrepareToolkit()
{
    // The final 0 forbids overwriting: GDK_GL=always from the shell stays, an unset variable
    // becomes "disable". MainApp's constructor gets here before OnInit starts the link's thread,
    // as setenv must not race with other threads reading the environment.
    setenv("GDK_GL", "disable", 0);
}
