// SPDX-License-Identifier: GPL-3.0-or-later
// Breaking a text into lines of a width in pixels, also inside a word too long for one line.
#pragma once

#include <wx/string.h>

class wxWindow;

// `text` with line breaks put in so that no line is wider than `width` pixels in `window`'s
// font: at a blank where there is one (the blank becomes the break), inside a word where the
// word alone is too wide. A line of one character stays whole even if wider. Existing line
// breaks are kept.
wxString WrapText(const wxWindow& window, const wxString& text, int width);
