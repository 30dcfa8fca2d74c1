// The main window as the program opens it.
#include "app/main_window.h"

#include <cstdlib>

#include "app/app_settings.h"
#include "ui/main_frame.h"

MainFrame* CreateMainWindow()
{
    AppSettings* settings = AppSettings::GetInstance();  // loads "setting.ini" the first time
    const FrameSettings initial{AppSettings::GetProgramFolder(), settings->GetOutput(),
                                settings->GetFormat(), settings->GetOutputChoices(),
                                settings->GetSizeChoices()};
    // Neither resizable nor maximisable: the layout is made for one size.
    MainFrame* frame = new MainFrame(
        nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
        wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN, initial);
    frame->m_saveSettings = [](const FrameSettings& final) {
        AppSettings* settings = AppSettings::GetInstance();
        settings->SetOutput(final.outputFolder);
        settings->SetFormat(final.format);
        settings->SetOutputChoices(final.output);
        settings->SetSizeChoices(final.size);
    };
    return frame;
}

void PrepareToolkit()
{
    setenv("GDK_GL", "disable", 0);
}
