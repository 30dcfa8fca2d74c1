// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the Watermark page's further choices.
#include "ui/mark_choices.h"

#include <cmath>

// Turns the watermark choices, kept as typed text and enum values, into the MarkStyle and
// alignment of a ConvertParams. ReadMarkChoices starts from a default style, lets each filled
// field replace one default, and stops at the first bad field with that field's message. The
// caller must already have set the text-or-picture flag and the alignment in `params`, since both
// are used here.
const char* const kInvalidOpacityMessage = "Invalid opacity!";
const char* const kInvalidMarkWidthMessage = "Invalid watermark width!";
const char* const kInvalidMarginMessage = "Invalid margin!";
const char* const kEdgePlaceWords[4] = {"top", "bottom", "left", "right"};
const char* const kMarkEdgeWords[3] = {"none", "outline", "shadow"};
const char* const kMarkTileWords[3] = {"none", "straight", "diagonal"};

bool MarkChoices::operator==(const MarkChoices& other) const
{
    return opacity == other.opacity && width == other.width &&
           marginPercent == other.marginPercent && edgePlace == other.edgePlace &&
           edge == other.edge && edgeColour == other.edgeColour && tile == other.tile;
}

namespace {

// A number typed in a field, with an optional '%' after it, in the classic C locale.
bool ReadNumber(wxString text, double& number)
{
    text.Trim(true).Trim(false);
    // One '%' is dropped and the blanks before it are trimmed, so "50 %" reads as 50, while a lone
    // "%" becomes empty and fails below.
    if (text.EndsWith("%"))
        text.RemoveLast().Trim(true);
    return !text.empty() && text.ToCDouble(&number) && std::isfinite(number);
}

imaging::Status Invalid(const char* message)
{
    return imaging::Status::Fail(imaging::ErrorCode::Invalid, message);
}

}  // namespace

imaging::Status ReadMarkChoices(const MarkChoices& choices, const wxString& x, const wxString& y,
                                ConvertParams& params)
{
    MarkStyle& mark = params.m_mark;
    // Starting afresh keeps values from an earlier read out of fields now left blank. It also
    // means a failed read leaves `params` changed.
    mark = MarkStyle();
    double number = 0;
    if (!choices.opacity.Strip(wxString::both).empty()) {
        if (!ReadNumber(choices.opacity, number) || number < 0 || number > 100 ||
            number != std::floor(number))
            return Invalid(kInvalidOpacityMessage);
        mark.opacity = int(number);
    }
    if (!choices.width.Strip(wxString::both).empty()) {
        if (!ReadNumber(choices.width, number) || !(number > 0) || number > 100)
            return Invalid(kInvalidMarkWidthMessage);
        mark.widthPercent = number;
    }
    // X and Y are parsed here only as percentages; otherwise their text is not looked at.
    if (choices.marginPercent) {
        double mx = 0, my = 0;
        if (!ReadNumber(x, mx) || !ReadNumber(y, my) || mx < 0 || mx > 100 || my < 0 || my > 100)
            return Invalid(kInvalidMarginMessage);
        mark.marginPercent = true;
        mark.marginX = mx;
        mark.marginY = my;
    }
    // The range test relies on the four edge places being consecutive in the enum; any other value
    // leaves the alignment already in `params`.
    if (choices.edgePlace >= ALIGN_TOP && choices.edgePlace <= ALIGN_RIGHT)
        params.m_align = choices.edgePlace;
    if (params.m_textWatermark) {
        mark.edge = choices.edge;
        mark.edgeColour = {choices.edgeColour.Red(), choices.edgeColour.Green(),
                           choices.edgeColour.Blue()};
    }
    mark.tile = choices.tile;
    return imaging::Status::Ok();
}
