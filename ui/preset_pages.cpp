// SPDX-License-Identifier: GPL-3.0-or-later
// Between a preset's settings and the settings pages.
#include "ui/preset_pages.h"

#include "core/convert/preset_file.h"
#include "core/native_path.h"

namespace {

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

wxColour ColourOf(const imaging::Rgb& rgb)
{
    return wxColour(rgb.r, rgb.g, rgb.b);
}

}  // namespace

// Starts from a copy of `current` and writes over it field by field, so whatever a branch leaves
// alone keeps what the pages show now. Numbers become the text of their fields; no control is
// touched here.
SettingsTexts TextsOfPresetOutput(const ConvertParams& params, const SettingsTexts& current,
                                  const wxFont& startFont)
{
    SettingsTexts texts = current;
    texts.format = Utf8(std::string(GetFormatWord(params)));
    if (!params.m_outputFolder.empty() && params.m_outputFolder != ".")
        texts.outputFolder = FromNativePath(params.m_outputFolder.c_str());

    // The Size page.
    SizeChoices& size = texts.size;
    // Every mode but Classic belongs to the other sizes. Under Classic, size.mode and its fields
    // are left as `current` has them.
    size.other = params.m_size.mode != SizeMode::Classic;
    size.shrinkOnly = params.m_shrinkOnly;
    if (size.other) {
        size.mode = params.m_size.mode;
        if (TakesSide(size.mode)) {
            size.first = wxString::Format("%u", params.m_size.side);
        } else if (TakesBox(size.mode)) {
            size.first = wxString::Format("%u", params.m_size.boxWidth);
            size.second = wxString::Format("%u", params.m_size.boxHeight);
        } else if (size.mode == SizeMode::Megapixels) {
            size.first = Utf8(GetPresetValue(params, "MEGAPIXELS"));
        }
        size.crop = params.m_size.crop;
        size.transparent = !params.m_size.hasBackground;
        if (params.m_size.hasBackground)
            size.background = ColourOf(params.m_size.background);
    } else {
        texts.useFactor = params.m_useFactor;
        if (params.m_useFactor) {
            const std::string factor = GetPresetValue(params, "FACTOR");
            texts.factor = factor.empty() ? wxString("1") : Utf8(factor);
        }
        // Under a factor too, the preset says what Width x Height holds (KEPTSIZE).
        const bool sized = params.m_width > 0 && params.m_height > 0;
        // Both or neither: a width of 800 with a height of 0 leaves both fields empty.
        texts.width = sized ? wxString::Format("%ld", params.m_width) : wxString();
        texts.height = sized ? wxString::Format("%ld", params.m_height) : wxString();
        texts.keepAspect = params.m_keepAspect;
    }

    // The Watermark page.
    texts.textWatermark = params.m_textWatermark;
    // m_watermark holds the text or the picture's path, as the flag says, so only the matching
    // field may take it.
    if (params.m_textWatermark)
        texts.text = Utf8(params.m_watermark);
    else
        texts.imagePath = FromNativePath(params.m_watermark.c_str());
    // The description is tried on a font of its own: when it is empty or cannot be read, startFont
    // is used, not the font of `current`.
    wxFont font = startFont;
    wxFont named;
    if (!params.m_font.empty() && named.SetNativeFontInfo(Utf8(params.m_font)) && named.IsOk())
        font = named;
    texts.font = font;
    texts.colour = ColourOf(params.m_colour);
    MarkChoices& mark = texts.mark;
    // Unlike the size, the mark starts from its defaults: a place on an edge left in `current`
    // would otherwise outlive a preset that only aligns.
    mark = MarkChoices();
    // One preset value feeds two boxes: below ALIGN_TOP it is an alignment, from ALIGN_TOP on a
    // place on an edge.
    if (params.m_align < ALIGN_TOP)
        texts.align = params.m_align;
    else
        mark.edgePlace = params.m_align;
    mark.opacity = Utf8(GetPresetValue(params, "OPACITY"));
    mark.width = Utf8(GetPresetValue(params, "MARKWIDTH"));
    mark.marginPercent = params.m_mark.marginPercent;
    if (mark.marginPercent) {
        // X and Y serve both units. FromCDouble writes a point whatever the locale, so 2.5 shows
        // as 2.5, not 2,5.
        texts.x = wxString::FromCDouble(params.m_mark.marginX);
        texts.y = wxString::FromCDouble(params.m_mark.marginY);
    } else {
        texts.x = wxString::Format("%ld", params.m_offsetX);
        texts.y = wxString::Format("%ld", params.m_offsetY);
    }
    mark.edge = params.m_mark.edge;
    mark.edgeColour = ColourOf(params.m_mark.edgeColour);
    mark.tile = params.m_mark.tile;

    // The Output page.
    OutputChoices& output = texts.output;
    output.metadata = params.m_metadata;
    output.toSrgb = params.m_toSrgb;
    const std::string names = GetPresetValue(params, "NAMES");
    output.names = names.empty() ? wxString(kDefaultNames) : Utf8(names);
    output.existing = params.m_overwrite;
    output.keepDates = params.m_keepDates;
    // Zero or less becomes -1, which ShowOutputChoices shows as an unchecked Quality box.
    output.quality = params.m_encode.quality > 0 ? params.m_encode.quality : -1;
    output.lossless = params.m_encode.lossless;
    output.effort = params.m_encode.effort > 0 ? params.m_encode.effort : -1;
    output.progressive = params.m_encode.progressive;
    output.subsampling = params.m_encode.subsampling;
    output.compression = params.m_encode.tiffCompression;
    output.maxKb = Utf8(GetPresetValue(params, "MAXKB"));
    return texts;
}

// ReadParams goes first, since it fills `params`, and its failure ends the call. The typed size is
// then laid over that result.
imaging::Status ReadPresetOutput(const SettingsPanel& pages, ConvertParams& params)
{
    if (imaging::Status s = pages.ReadParams(params); !s)
        return s;
    const SettingsTexts texts = pages.GetTexts();
    if (params.m_useFactor && params.m_size.mode == SizeMode::Classic) {
        // What was typed under Width x Height comes back when it is chosen again.
        uint32_t width = 0, height = 0;
        // The numbers go into locals and are taken over together: when either cannot be read,
        // `params` keeps what ReadParams left. That is no error, as a factor is what is chosen.
        if (ReadPixelCount(texts.width.Strip(wxString::both).utf8_string(), width) &&
            ReadPixelCount(texts.height.Strip(wxString::both).utf8_string(), height)) {
            params.m_width = long(width);
            params.m_height = long(height);
            params.m_keepAspect = texts.keepAspect;
        }
    }
    return imaging::Status::Ok();
}
