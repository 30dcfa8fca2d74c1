// SPDX-License-Identifier: GPL-3.0-or-later
// The Size page's other sizes as the window shows and the settings file keeps them: a long or
// short side, a width or height, fit, fill, pad, megapixels, and never enlarging.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include "core/convert/convert_params.h"
#include "imaging/status.h"

struct SizeChoices {
    bool other = false;                  // the "Other size" radio button chosen
    SizeMode mode = SizeMode::LongSide;  // never Classic
    wxString first = "800";              // N, W or M as typed
    wxString second = "600";             // H as typed
    CropAnchor crop = CropAnchor::Centre;
    bool transparent = true;  // pad: no colour of its own (transparent where alpha is kept)
    wxColour background = wxColour(0, 0, 0);
    bool shrinkOnly = false;  // every size, the two first radio buttons' too

    bool operator==(const SizeChoices& other) const;
};

extern const char* const kInvalidSideMessage;        // "Invalid side length!"
extern const char* const kInvalidBoxMessage;         // "Invalid box width or height!"
extern const char* const kInvalidMegapixelsMessage;  // "Invalid megapixels!"

// Whether `mode` takes one number of pixels, a box, or a number of megapixels.
bool TakesSide(SizeMode mode);
bool TakesBox(SizeMode mode);

// Puts `choices` into params.m_size (when the other size is chosen) and params.m_shrinkOnly.
// Invalid, with its message, for a side or box outside 1 to imaging::kMaxSide or megapixels
// not above 0 (up to 10000).
imaging::Status ReadSizeChoices(const SizeChoices& choices, ConvertParams& params);

// The confirmation's line for a size other than the first two radio buttons' or for never
// enlarging, ending with a line break: "Resize : fill 800 x 600, crop top, never enlarged\n".
// Empty for neither.
wxString GetSizeChoicesSummary(const ConvertParams& params);
