// The text watermark's line of text, laid out by Pango and drawn by cairo.
#include "core/convert/text_render.h"

#include <memory>
#include <mutex>

#include <pango/pangocairo.h>

#include "core/convert/convert_params.h"

namespace {

// 2^26 pixels is 64 MB of mask: a line of text across several screens, yet a 100,000-letter
// text or a 5000-point font fails at once instead of exhausting memory.
constexpr uint64_t kMaxTextPixels = uint64_t{1} << 26;

// One font map for the process: making one loads the font configuration, which is slow, and
// Pango's objects are not to be shared between threads, hence the lock.
std::mutex& FontMapLock()
{
    static std::mutex lock;
    return lock;
}

PangoFontMap* SharedFontMap()
{
    static PangoFontMap* const map = [] {
        PangoFontMap* fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 96);
        return fontMap;
    }();
    return map;
}

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
void UnrefObject(void* object)
{
    g_object_unref(object);
}

}  // namespace

imaging::Status RenderText(const std::string& text, const std::string& fontDescription,
                           TextMask& mask)
{
    mask = TextMask();
    const std::string description = fontDescription.empty() ? kDefaultFont : fontDescription;
    std::unique_ptr<PangoFontDescription,
                    Deleter<PangoFontDescription, pango_font_description_free>>
        font(pango_font_description_from_string(description.c_str()));
    if (!font || (pango_font_description_get_family(font.get()) == nullptr &&
                  pango_font_description_get_size(font.get()) == 0))
        return imaging::Status::Fail(imaging::ErrorCode::Unsupported,
                                     "font: '" + description + "' is not understood");
    if (text.empty())
        return imaging::Status::Ok();

    std::lock_guard<std::mutex> lock(FontMapLock());
    PangoContext* context = pango_font_map_create_context(SharedFontMap());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font.get());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    imaging::Status status;
    if (width > 0 && height > 0) {
        if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) >
            kMaxTextPixels) {
            status = imaging::Status::Fail(imaging::ErrorCode::TooLarge,
                                           "font: the text would be " + std::to_string(width) +
                                               " x " + std::to_string(height) +
                                               " pixels, more than a watermark can be");
        } else {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
            cairo_t* cr = cairo_create(surface);
            pango_cairo_update_context(cr, context);
            pango_layout_context_changed(layout);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            pango_cairo_show_layout(cr, layout);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                status = imaging::Status::Fail(imaging::ErrorCode::OutOfMemory,
                                               "font: the text cannot be drawn");
            } else {
                const unsigned char* data = cairo_image_surface_get_data(surface);
                const int stride = cairo_image_surface_get_stride(surface);
                mask.width = static_cast<uint32_t>(width);
                mask.height = static_cast<uint32_t>(height);
                mask.isText.resize(size_t{mask.width} * mask.height);
                for (uint32_t y = 0; y < mask.height; ++y)
                    for (uint32_t x = 0; x < mask.width; ++x)
                        mask.isText[size_t{y} * mask.width + x] =
                            data[size_t{y} * stride + x] != 0 ? 1 : 0;
            }
            cairo_surface_destroy(surface);
        }
    }
    UnrefObject(layout);
    UnrefObject(context);
    return status;
}
