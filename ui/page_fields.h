// SPDX-License-Identifier: GPL-3.0-or-later
// The Size and Watermark pages' first fields, as the settings file keeps them between runs: the
// factor or width and height, and the text or picture watermark with its font, colour, place
// and offsets. Everything is kept as typed; a run checks it.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

struct PageFields {
    bool useFactor = true;  // the factor chosen; false: Width x Height
    wxString factor = "1";
    wxString width;
    wxString height;
    bool keepAspect = false;
    bool textWatermark = true;  // the text watermark chosen; false: the picture
    wxString text;
    wxString imagePath;
    wxString font;  // a Pango description; empty: the text field's own font
    wxColour colour = wxColour(0, 0, 0);
    int align = 0;  // the alignment box's selection, WatermarkAlign order
    wxString x = "0";
    wxString y = "0";

    bool operator==(const PageFields& o) const
    {
        return useFactor == o.useFactor && factor == o.factor && width == o.width &&
               height == o.height && keepAspect == o.keepAspect &&
               textWatermark == o.textWatermark && text == o.text && imagePath == o.imagePath &&
               font == o.font && colour == o.colour && align == o.align && x == o.x && y == o.y;
    }
};
