// Fitting a picture into a box with a frame: the list's thumbnails and the preview.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "imaging/image.h"

// Where a picture of imageWidth x imageHeight lands in a boxWidth x boxHeight box: unscaled and
// centred when it fits, otherwise shrunk to the box's width or height keeping its shape.
wxRect ThumbnailRect(int boxWidth, int boxHeight, uint32_t imageWidth, uint32_t imageHeight);

// The box as pixels: white, the picture stretched into ThumbnailRect without smoothing (alpha
// composited over the white), and a one-pixel frame: grey (181) along the box's edges, or
// black along the picture's. The rectangle follows the picture's source size, so a picture
// decoded at reduced size lands where the full one would. Safe on any thread. An invalid
// picture gives an invalid wxImage.
wxImage RenderThumbnail(const imaging::Image& image, int boxWidth, int boxHeight, bool greyFrame);

// RenderThumbnail into a 24-bit bitmap; leaves `bitmap` as it was for an invalid picture.
// Main thread only (bitmaps belong to it on GTK).
void DrawThumbnail(wxBitmap& bitmap, int boxWidth, int boxHeight, bool greyFrame,
                   const imaging::Image& image);
