// SPDX-License-Identifier: GPL-3.0-or-later
// The Size page's other sizes: reading what was typed, and the confirmation's line.
#include "ui/size_choices.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "imaging/limits.h"

// Turns the Size page's raw choices into conversion parameters, and those parameters into a line
// for the confirmation. ReadSizeChoices asks TakesSide and TakesBox which numbers the mode needs,
// reads just those fields and stores the finished size as its last step. GetSizeChoicesSummary
// works from the parameters alone and does not look at the typed text.
const char* const kInvalidSideMessage = "Invalid side length!";
const char* const kInvalidBoxMessage = "Invalid box width or height!";
const char* const kInvalidMegapixelsMessage = "Invalid megapixels!";

namespace {

// A whole number of pixels, blanks around it allowed.
bool ReadPixels(const wxString& typed, uint32_t& pixels)
{
    const wxString text = wxString(typed).Strip(wxString::both);
    // A sign is refused before the digits are read: " 800 " goes on as "800", while "-5", "+5" and
    // a blank field fail here.
    return !text.empty() && text[0] != '-' && text[0] != '+' &&
           ReadPixelCount(text.utf8_string(), pixels);
}

imaging::Status Refuse(const char* message)
{
    return imaging::Status::Fail(imaging::ErrorCode::Invalid, message);
}

}  // namespace

// The numbers are compared as typed, so "800" and "800 " count as different choices. A field added
// to SizeChoices must be added here too.
bool SizeChoices::operator==(const SizeChoices& o) const
{
    return other == o.other && mode == o.mode && first == o.first && second == o.second &&
           crop == o.crop && transparent == o.transparent && background == o.background &&
           shrinkOnly == o.shrinkOnly;
}

bool TakesSide(SizeMode mode)
{
    return mode == SizeMode::LongSide || mode == SizeMode::ShortSide || mode == SizeMode::Width ||
           mode == SizeMode::Height;
}

// Megapixels and Classic are neither a side nor a box, so both this and TakesSide return false for
// them.
bool TakesBox(SizeMode mode)
{
    return mode == SizeMode::Fit || mode == SizeMode::Fill || mode == SizeMode::Pad;
}

imaging::Status ReadSizeChoices(const SizeChoices& choices, ConvertParams& params)
{
    params.m_shrinkOnly = choices.shrinkOnly;
    if (!choices.other || choices.mode == SizeMode::Classic)
        return imaging::Status::Ok();
    SizeChoice size;
    size.mode = choices.mode;
    if (TakesSide(size.mode) && !ReadPixels(choices.first, size.side))
        return Refuse(kInvalidSideMessage);
    if (TakesBox(size.mode) &&
        (!ReadPixels(choices.first, size.boxWidth) || !ReadPixels(choices.second, size.boxHeight)))
        return Refuse(kInvalidBoxMessage);
    if (size.mode == SizeMode::Megapixels) {
        if (!ReadMegapixels(wxString(choices.first).Strip(wxString::both).utf8_string(),
                            size.megapixels))
            return Refuse(kInvalidMegapixelsMessage);
    }
    if (size.mode == SizeMode::Fill)
        size.crop = choices.crop;
    // A transparent pad leaves hasBackground unset, which the summary below shows as
    // "transparent".
    if (size.mode == SizeMode::Pad && !choices.transparent) {
        size.hasBackground = true;
        size.background = {choices.background.Red(), choices.background.Green(),
                           choices.background.Blue()};
        size.backgroundAlpha = 255;
    }
    params.m_size = size;
    return imaging::Status::Ok();
}

// A black pad that never enlarges gives "Resize : on #000000, never enlarged" and a line break;
// never enlarging alone gives "Resize : never enlarged". With neither, the result is empty and has
// no line break.
wxString GetSizeChoicesSummary(const ConvertParams& params)
{
    // The size line above it says the mode; what it does not say is whether a picture grows.
    wxString line;
    if (params.m_size.mode == SizeMode::Pad)
        line = wxString("Resize : on ") +
               (params.m_size.hasBackground
                    ? wxColour(params.m_size.background.r, params.m_size.background.g,
                               params.m_size.background.b)
                          .GetAsString(wxC2S_HTML_SYNTAX)
                          .Lower()
                    : wxString("transparent"));
    if (params.m_shrinkOnly)
        line += line.empty() ? "Resize : never enlarged" : ", never enlarged";
    return line.empty() ? line : line + "\n";
}
