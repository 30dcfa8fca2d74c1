// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of one converted picture, fitted into 480 x 360.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

namespace imaging {
class Image;
}

class PreviewDialog : public wxDialog {
public:
    PreviewDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_DIALOG_STYLE);
    ~PreviewDialog() override;

    // Fits the picture into the 480 x 360 client area: unscaled and centred when it fits,
    // shrunk otherwise, framed in black on white.
    void SetImage(const imaging::Image* image);

    wxBitmap m_bitmap;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};
