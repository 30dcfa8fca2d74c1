// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a picture into a box with a frame: the list's thumbnails and the preview.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "imaging/image.h"

// The list's thumbnails: boxes of 100 x 80 points.
constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 80;

// How thumbnails are drawn for the screen they go to: its scale (pixels a point: 2 on a doubled
// screen, where a box of 100 x 80 points is made of 200 x 160 pixels) and the box's colours.
// Plain values, no toolkit objects: the workers that draw with it hold copies of their own.
struct ThumbLook {
    double scale = 1;
    imaging::Rgb fill{255, 255, 255};   // the box around a picture that leaves room
    imaging::Rgb frame{181, 181, 181};  // the box's one-point frame
};

// The look for a list of colour `background` on a screen of `scale`: on a light list a white
// box with a grey frame, as ever; on a dark one (a dark theme) the box takes the list's colour
// and the frame a quiet step lighter, so that no bright bars or borders stand out.
ThumbLook ThumbLookFor(const wxColour& background, double scale);

// The bitmap of a thumbnail rendered at `look`'s scale: 100 x 80 points whatever its pixels.
wxBitmap ThumbBitmap(const wxImage& picture);

// Where a picture of imageWidth x imageHeight lands in a boxWidth x boxHeight box: unscaled and
// centred when it fits, otherwise shrunk to the box's width or height keeping its shape.
wxRect ThumbnailRect(int boxWidth, int boxHeight, uint32_t imageWidth, uint32_t imageHeight);

// The box as pixels: white, the picture stretched into ThumbnailRect without smoothing (alpha
// composited over the white), and a one-pixel frame: grey (181) along the box's edges, or
// black along the picture's. The rectangle follows the picture's source size, so a picture
// decoded at reduced size lands where the full one would. Safe on any thread. An invalid
// picture gives an invalid wxImage.
wxImage RenderThumbnail(const imaging::Image& image, int boxWidth, int boxHeight, bool greyFrame);
// The same at a look: the box is boxWidth x boxHeight points, drawn in look.scale times as many
// pixels a side, the picture placed where it lands in the box of points; its fill and frame
// take the look's colours.
wxImage RenderThumbnail(const imaging::Image& image, int boxWidth, int boxHeight, bool greyFrame,
                        const ThumbLook& look);

// RenderThumbnail into a 24-bit bitmap; leaves `bitmap` as it was for an invalid picture.
// Main thread only (bitmaps belong to it on GTK).
void DrawThumbnail(wxBitmap& bitmap, int boxWidth, int boxHeight, bool greyFrame,
                   const imaging::Image& image);
