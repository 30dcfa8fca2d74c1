// SPDX-License-Identifier: GPL-3.0-or-later
// Laying a text out with Pango, drawing it with cairo on an image surface, and reading back which
// pixels it touched.
#include "core/convert/text_render.h"

#include "core/convert/convert_params.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

using imaging::ErrorCode;
using imaging::Status;

namespace {

// GTK's resolution under an X server that states none: a 10 pt font is as tall as in the window.
constexpr double kDotsPerInch = 96.0;

// 2^26 pixels is an 8192 x 8192 box, wider and taller than any watermark a picture can show,
// yet the drawing surface (4 bytes a pixel) stays at 256 MiB and the mask at 64 MiB.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// cairo's image surfaces refuse sides beyond 32767 pixels. A font whose em is taller cannot fit
// one line, and below it a glyph's width in Pango's 32-bit units of 1/1024 pixel cannot wrap.
constexpr int kMaxSide = 32767;

// A watermark is a line or a few; 64 KiB is some twenty pages. Pango's time and memory grow with
// the text before any extent exists to refuse (a megabyte takes 0.4 s and 80 MB).
constexpr size_t kMaxTextBytes = size_t{1} << 16;

// The window's fonts write these in front of the Pango description, which has no word for them.
constexpr std::string_view kUnderlinedWord = "underlined ";
constexpr std::string_view kStrikethroughWord = "strikethrough ";

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// A description read as the window's font reads it, with the two leading words Pango does not
// know taken off.
struct ParsedFont {
    FontDescriptionPtr description;
    bool underlined = false;
    bool strikethrough = false;
};

bool TakeWord(std::string_view& text, std::string_view word)
{
    if (text.substr(0, word.size()) != word)
        return false;
    text.remove_prefix(word.size());
    return true;
}

bool ParseFont(const std::string& fontDescription, ParsedFont& font)
{
    std::string_view text = fontDescription;
    if (text.find('\0') != std::string_view::npos)
        return false;
    font.underlined = TakeWord(text, kUnderlinedWord);
    font.strikethrough = TakeWord(text, kStrikethroughWord);
    const std::string fallback = kDefaultFont;
    const std::string parsed = text.empty() ? fallback : std::string(text);
    font.description.reset(pango_font_description_from_string(parsed.c_str()));
    PangoFontDescription* description = font.description.get();
    if ((pango_font_description_get_set_fields(description) &
         (PANGO_FONT_MASK_FAMILY | PANGO_FONT_MASK_SIZE)) == 0)
        return false;
    // A missing family or size comes from the default font, as in a GTK widget: the toolkit
    // replaces an empty face by the default one, and Pango alone would take 12 points.
    const FontDescriptionPtr defaults(pango_font_description_from_string(fallback.c_str()));
    pango_font_description_merge(description, defaults.get(), FALSE);
    if (!pango_font_description_get_size_is_absolute(description)) {
        // The window's fonts hold whole points, rounded half away from zero: 10.5 is drawn at
        // 11 and 0.5 at 1, and the same description must give the same pixels here.
        const int size = pango_font_description_get_size(description);
        pango_font_description_set_size(description,
                                        (size + PANGO_SCALE / 2) / PANGO_SCALE * PANGO_SCALE);
    }
    return true;
}

// Making a font map reads fontconfig's list of fonts again on every call, so all calls share
// one; Pango's objects are not safe on two threads at once, so every use holds RenderLock().
std::mutex& RenderLock()
{
    static std::mutex lock;
    return lock;
}

// Kept for the life of the process, like the toolkit's own font map. Caller holds RenderLock().
PangoFontMap* SharedFontMap()
{
    static PangoFontMap* const fontMap = [] {
        PangoFontMap* made = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(made), kDotsPerInch);
        return made;
    }();
    return fontMap;
}

// The drawing surface's kind decides the font options (hinting, rounded glyph positions) and
// so the extent: the layout is measured on a surface of the same kind as the one drawn on.
constexpr cairo_format_t kSurfaceFormat = CAIRO_FORMAT_RGB24;

// The em of the font in pixels at kDotsPerInch.
double EmPixels(const PangoFontDescription* description)
{
    const double size = double(pango_font_description_get_size(description)) / PANGO_SCALE;
    return pango_font_description_get_size_is_absolute(description) ? size
                                                                    : size * kDotsPerInch / 72.0;
}

// The layout's logical extent in pixels, added up in 64 bits: Pango sums a line in 32-bit units
// of 1/1024 pixel, which wrap beyond two million pixels (60,000 "W" at 100 points measure
// 0 wide), so its own sums are trusted only once these are within the caps. Glyph widths are
// taken as their magnitudes: an upper bound is all the caps need.
void GetWideExtent(PangoLayout* layout, int64_t& width, int64_t& height)
{
    width = 0;
    height = 0;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        PangoLayoutLine* line = static_cast<PangoLayoutLine*>(l->data);
        int64_t lineWidth = 0;
        for (GSList* r = line->runs; r; r = r->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(r->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                lineWidth += std::abs(int64_t{glyphs->glyphs[i].geometry.width});
        }
        PangoRectangle logical{};
        pango_layout_line_get_extents(line, nullptr, &logical);
        width = std::max(width, lineWidth / PANGO_SCALE + 1);
        height += int64_t{logical.height} / PANGO_SCALE + 1;
    }
}

Status TooLarge(int64_t width, int64_t height)
{
    return Status::Fail(ErrorCode::TooLarge,
                        "text: drawn " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels, beyond the cap of " + std::to_string(kMaxSide) +
                            " a side and " + std::to_string(kMaxPixels) + " in all");
}

Status OutOfMemory()
{
    return Status::Fail(ErrorCode::OutOfMemory, "text: out of memory drawing the text");
}

// A layout of the text in the font, measured as it will be drawn. Caller holds RenderLock().
struct Layout {
    SurfacePtr probe;
    CairoPtr probeCr;
    std::unique_ptr<PangoContext, GObjectUnref> context;
    std::unique_ptr<PangoLayout, GObjectUnref> layout;
};

Status MakeLayout(const std::string& utf8Text, const ParsedFont& font, Layout& made)
{
    made.probe.reset(cairo_image_surface_create(kSurfaceFormat, 1, 1));
    made.probeCr.reset(cairo_create(made.probe.get()));
    if (cairo_status(made.probeCr.get()) != CAIRO_STATUS_SUCCESS)
        return OutOfMemory();
    made.context.reset(pango_font_map_create_context(SharedFontMap()));
    pango_cairo_update_context(made.probeCr.get(), made.context.get());
    made.layout.reset(pango_layout_new(made.context.get()));
    PangoLayout* layout = made.layout.get();
    pango_layout_set_font_description(layout, font.description.get());
    pango_layout_set_text(layout, utf8Text.data(), static_cast<int>(utf8Text.size()));
    if (font.underlined || font.strikethrough) {
        const std::unique_ptr<PangoAttrList, AttrListUnref> attributes(pango_attr_list_new());
        if (font.underlined)
            pango_attr_list_insert(attributes.get(),
                                   pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.strikethrough)
            pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attributes.get());
    }
    return Status::Ok();
}

// Draws a made layout into the mask, within the caps.
Status DrawLayout(PangoLayout* layout, TextMask& mask)
{
    int64_t wideWidth = 0;
    int64_t wideHeight = 0;
    GetWideExtent(layout, wideWidth, wideHeight);
    if (wideWidth > kMaxSide || wideHeight > kMaxSide)
        return TooLarge(wideWidth, wideHeight);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    if (width <= 0 || height <= 0)
        return Status::Ok();
    if (uint64_t(width) * uint64_t(height) > kMaxPixels)
        return TooLarge(width, height);

    const SurfacePtr surface(cairo_image_surface_create(kSurfaceFormat, width, height));
    const CairoPtr cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return OutOfMemory();
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    pango_cairo_update_layout(cr.get(), layout);
    cairo_move_to(cr.get(), 0, 0);
    pango_cairo_show_layout(cr.get(), layout);
    cairo_surface_flush(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return Status::Fail(ErrorCode::Library, std::string("text: cairo failed: ") +
                                                    cairo_status_to_string(cairo_status(cr.get())));

    mask.width = static_cast<uint32_t>(width);
    mask.height = static_cast<uint32_t>(height);
    mask.isText.assign(size_t{mask.width} * mask.height, 0);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface.get()));
    for (uint32_t y = 0; y < mask.height; ++y) {
        const unsigned char* row = data + y * stride;
        uint8_t* flags = mask.isText.data() + size_t{y} * mask.width;
        for (uint32_t x = 0; x < mask.width; ++x) {
            // An RGB24 pixel is one native-endian 32-bit word with blue in its low byte.
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + size_t{x} * 4, sizeof pixel);
            flags[x] = (pixel & 0xff) != 0 ? 1 : 0;
        }
    }
    return Status::Ok();
}

Status RenderLocked(const std::string& utf8Text, const ParsedFont& font, TextMask& mask)
{
    Layout made;
    if (Status s = MakeLayout(utf8Text, font, made); !s)
        return s;
    return DrawLayout(made.layout.get(), mask);
}

// The layout's width in pixels, in 64 bits where Pango's own sum may have wrapped.
double LayoutWidth(PangoLayout* layout)
{
    int64_t wideWidth = 0;
    int64_t wideHeight = 0;
    GetWideExtent(layout, wideWidth, wideHeight);
    if (wideWidth > kMaxSide)
        return double(wideWidth);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    return double(width);
}

// The font of `font` at `pixels` to the em, the rest kept.
void SetEmPixels(ParsedFont& font, double pixels)
{
    pango_font_description_set_absolute_size(font.description.get(),
                                             std::max(1.0, pixels) * PANGO_SCALE);
}

Status RenderToWidthLocked(const std::string& utf8Text, ParsedFont& font, uint32_t width,
                           TextMask& mask)
{
    // The width grows with the em nearly in proportion; hinting rounds each glyph, so one more
    // measure at the first guess corrects what is left.
    double em = EmPixels(font.description.get());
    for (int round = 0; round < 2; ++round) {
        Layout made;
        if (Status s = MakeLayout(utf8Text, font, made); !s)
            return s;
        const double measured = LayoutWidth(made.layout.get());
        if (measured <= 0)
            return Status::Ok();
        em = std::min(em * double(width) / measured, double(kMaxSide));
        SetEmPixels(font, em);
    }
    Layout made;
    if (Status s = MakeLayout(utf8Text, font, made); !s)
        return s;
    return DrawLayout(made.layout.get(), mask);
}

// The checks both renderings make before any layout, with the font read.
Status CheckText(const std::string& utf8Text, const std::string& fontDescription, ParsedFont& font)
{
    if (!ParseFont(fontDescription, font))
        return Status::Fail(ErrorCode::Unsupported,
                            "font: '" + fontDescription + "' is not understood");
    if (!g_utf8_validate(utf8Text.data(), static_cast<gssize>(utf8Text.size()), nullptr))
        return Status::Fail(ErrorCode::Unsupported, "text: not valid UTF-8");
    if (utf8Text.size() > kMaxTextBytes)
        return Status::Fail(ErrorCode::TooLarge, "text: " + std::to_string(utf8Text.size()) +
                                                     " bytes, beyond the cap of " +
                                                     std::to_string(kMaxTextBytes));
    return Status::Ok();
}

}  // namespace

Status RenderTextToWidth(const std::string& utf8Text, const std::string& fontDescription,
                         uint32_t width, TextMask& mask)
{
    mask = TextMask();
    try {
        ParsedFont font;
        if (Status s = CheckText(utf8Text, fontDescription, font); !s)
            return s;
        if (utf8Text.empty() || width == 0)
            return Status::Ok();
        std::lock_guard<std::mutex> hold(RenderLock());
        Status s = RenderToWidthLocked(utf8Text, font, std::min<uint32_t>(width, kMaxSide), mask);
        if (!s)
            mask = TextMask();
        return s;
    } catch (const std::bad_alloc&) {
        mask = TextMask();
        return OutOfMemory();
    }
}

Status RenderText(const std::string& utf8Text, const std::string& fontDescription, TextMask& mask)
{
    mask = TextMask();
    try {
        ParsedFont font;
        if (!ParseFont(fontDescription, font))
            return Status::Fail(ErrorCode::Unsupported,
                                "font: '" + fontDescription + "' is not understood");
        if (!g_utf8_validate(utf8Text.data(), static_cast<gssize>(utf8Text.size()), nullptr))
            return Status::Fail(ErrorCode::Unsupported, "text: not valid UTF-8");
        if (utf8Text.empty())
            return Status::Ok();
        if (utf8Text.size() > kMaxTextBytes)
            return Status::Fail(ErrorCode::TooLarge, "text: " + std::to_string(utf8Text.size()) +
                                                         " bytes, beyond the cap of " +
                                                         std::to_string(kMaxTextBytes));
        if (EmPixels(font.description.get()) > kMaxSide)
            return Status::Fail(ErrorCode::TooLarge, "font: '" + fontDescription +
                                                         "' draws letters taller than " +
                                                         std::to_string(kMaxSide) + " pixels");
        std::lock_guard<std::mutex> hold(RenderLock());
        Status s = RenderLocked(utf8Text, font, mask);
        if (!s)
            mask = TextMask();
        return s;
    } catch (const std::bad_alloc&) {
        mask = TextMask();
        return OutOfMemory();
    }
}
