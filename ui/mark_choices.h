// SPDX-License-Identifier: GPL-3.0-or-later
// The Watermark page's choices below its first two rows, as the window shows and the settings
// file keeps them: opacity, width relative to the picture, margins in per cent, a place on an
// edge, an outline or shadow, tiling.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include "core/convert/convert_params.h"
#include "imaging/status.h"

struct MarkChoices {
    wxString opacity;            // per cent as typed; empty: the kind's own (text 50, image 100)
    wxString width;              // per cent of the picture's width as typed; empty: own size
    bool marginPercent = false;  // X and Y are per cent of the picture's width and height
    // Centred on an edge instead of the alignment box's place: ALIGN_TOP ... ALIGN_RIGHT;
    // ALIGN_TOP_LEFT: as the alignment box says.
    WatermarkAlign edgePlace = ALIGN_TOP_LEFT;
    MarkEdge edge = MarkEdge::None;
    wxColour edgeColour = wxColour(0, 0, 0);
    MarkTile tile = MarkTile::None;

    bool operator==(const MarkChoices& other) const;
};

extern const char* const kInvalidOpacityMessage;    // "Invalid opacity!"
extern const char* const kInvalidMarkWidthMessage;  // "Invalid watermark width!"
extern const char* const kInvalidMarginMessage;     // "Invalid margin!"

// The settings file's words for the edge places (after the alignment box's five), edges and
// tilings, in enum order.
extern const char* const kEdgePlaceWords[4];  // top, bottom, left, right
extern const char* const kMarkEdgeWords[3];   // none, outline, shadow
extern const char* const kMarkTileWords[3];   // none, straight, diagonal

// Puts the choices into `params` (whose offsets are already read from X and Y): Invalid with
// the message to show for an opacity that is not a whole number from 0 to 100, a width not
// above 0 and at most 100, or margins in per cent outside 0 to 100.
imaging::Status ReadMarkChoices(const MarkChoices& choices, const wxString& x, const wxString& y,
                                ConvertParams& params);
