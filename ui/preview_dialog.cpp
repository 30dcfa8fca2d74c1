// SPDX-License-Identifier: GPL-3.0-or-later
// The preview dialog.
#include "ui/preview_dialog.h"

#include <wx/dcclient.h>

#include "core/thumbnail.h"

namespace {

constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 360;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(PreviewDialog, wxDialog)
    EVT_PAINT(PreviewDialog::OnPaint)
    EVT_ERASE_BACKGROUND(PreviewDialog::OnEraseBackground)
    EVT_CHAR_HOOK(PreviewDialog::OnCharHook)
wxEND_EVENT_TABLE()
    // clang-format on

    PreviewDialog::PreviewDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, "dialog")
{
    SetTitle("Preview");
    SetClientSize(kPreviewWidth, kPreviewHeight);
    // With no control to hold the keyboard focus, the dialog takes it itself, so that its
    // keys (Escape) reach it.
    SetCanFocus(true);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            SetFocus();
    });
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::SetImage(const imaging::Image* image)
{
    if (image)
        DrawThumbnail(m_bitmap, kPreviewWidth, kPreviewHeight, false, *image);
}

void PreviewDialog::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0, false);
}

void PreviewDialog::OnEraseBackground(wxEraseEvent&)
{
    // The picture covers the whole client area: erasing first would only flicker.
}

void PreviewDialog::OnCharHook(wxKeyEvent& event)
{
    // Without buttons and without a window manager's close box, Escape is the way out.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}
