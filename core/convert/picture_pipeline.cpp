// One picture through the conversion: load, resize, watermark, encode.
#include "core/convert/picture_pipeline.h"

#include "core/convert/text_render.h"
#include "core/convert/watermark.h"
#include "imaging/colour.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace {

imaging::Status Cancelled(const std::string& what)
{
    return imaging::Status::Fail(imaging::ErrorCode::Cancelled, "image: cancelled " + what);
}

bool IsCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

}  // namespace

imaging::Status PrepareRun(const ConvertParams& params, PreparedRun& run)
{
    run = PreparedRun();
    run.params = params;
    if (params.m_watermark.empty())
        return imaging::Status::Ok();
    if (params.m_textWatermark) {
        auto mask = std::make_shared<TextMask>();
        if (imaging::Status s = RenderText(params.m_watermark, params.m_font, *mask); !s)
            return s;
        run.text = std::move(mask);
        return imaging::Status::Ok();
    }
    auto overlay = std::make_shared<imaging::Image>();
    if (imaging::Status s =
            imaging::LoadFile(params.m_watermark, imaging::ImageType::None, {}, *overlay);
        !s)
        return s;
    run.overlay = std::move(overlay);
    return imaging::Status::Ok();
}

void GetTargetSize(const ConvertParams& params, int64_t width, int64_t height, int64_t& newWidth,
                   int64_t& newHeight)
{
    if (params.m_useFactor) {
        // Truncating x + 0.5 rounds halves up: 101 x 0.5 gives 51.
        newWidth = static_cast<int64_t>(width * params.m_factor + 0.5);
        newHeight = static_cast<int64_t>(height * params.m_factor + 0.5);
    } else if (!params.m_keepAspect) {
        newWidth = params.m_width;
        newHeight = params.m_height;
    } else {
        // The ratios are single precision on purpose: the chosen side then comes out as the
        // box's side, and the other one rounds the same way every time.
        const float rx = static_cast<float>(static_cast<double>(params.m_width) / width);
        const float ry = static_cast<float>(static_cast<double>(params.m_height) / height);
        const double scale = rx < ry ? rx : ry;
        newWidth = static_cast<int64_t>(width * scale + 0.5);
        newHeight = static_cast<int64_t>(height * scale + 0.5);
    }
}

imaging::Status PreparePicture(const std::string& source, const PreparedRun& run,
                               imaging::Image& image, const std::atomic<bool>* cancel)
{
    const ConvertParams& params = run.params;
    imaging::DecodeOptions options;
    options.cancel = cancel;
    if (imaging::Status s = imaging::LoadFile(source, imaging::ImageType::None, options, image); !s)
        return s;
    image.RaiseTo24Bits();

    const int64_t width = image.Width();
    const int64_t height = image.Height();
    int64_t newWidth = 0;
    int64_t newHeight = 0;
    GetTargetSize(params, width, height, newWidth, newHeight);
    const bool enlarges = newWidth > width || newHeight > height;
    if (newWidth >= 1 && newHeight >= 1 && (newWidth != width || newHeight != height) &&
        !(params.m_shrinkOnly && enlarges)) {
        if (IsCancelled(cancel)) {
            image.Clear();
            return Cancelled("before resizing '" + source + "'");
        }
        // A resize that fails (a size too large to allocate) must not pass for a converted
        // file of the wrong size.
        if (imaging::Status s = image.Resample(newWidth, newHeight); !s) {
            image.Clear();
            return s;
        }
    }

    if (params.m_stripMetadata) {
        image.Meta().exif.clear();
        image.Meta().xmp.clear();
    }
    if (params.m_toSrgb)
        imaging::ConvertToSrgb(image);

    if (params.m_textWatermark && run.text)
        AddTextWatermark(image, *run.text, params);
    else if (!params.m_textWatermark && run.overlay)
        AddImageWatermark(image, *run.overlay, params);
    return imaging::Status::Ok();
}

imaging::Status NoOutputFormat()
{
    return imaging::Status::Fail(imaging::ErrorCode::Unsupported,
                                 "image: no output format was chosen");
}

imaging::Status StagePicture(const std::string& source, const std::string& output,
                             const PreparedRun& run, const std::atomic<bool>* cancel,
                             imaging::StagedFile& staged)
{
    const imaging::FormatRow* format = run.params.m_format;
    if (!format)
        return NoOutputFormat();  // nothing could be written: spare the decoding
    imaging::Image image;
    if (imaging::Status s = PreparePicture(source, run, image, cancel); !s)
        return s;
    if (IsCancelled(cancel))
        return Cancelled("before '" + output + "' was written");
    imaging::EncodeOptions options;  // each format's defaults: JPEG 90, TIFF uncompressed
    // The encoder writes a temporary file beside the target, renamed over it only on commit,
    // so a failure never destroys an existing file, and an output path that is the source
    // itself is replaced only by a whole new picture.
    imaging::FitColoursToFormat(image, format->type);  // in place: no copy of the picture
    imaging::Status s = imaging::StageSave(image, output, format->type, options, cancel, staged);
    if (!s && IsCancelled(cancel))
        return Cancelled("while '" + output + "' was written");
    return s;
}

imaging::Status ConvertPicture(const std::string& source, const std::string& output,
                               const PreparedRun& run)
{
    imaging::StagedFile staged;
    if (imaging::Status s = StagePicture(source, output, run, nullptr, staged); !s)
        return s;
    return staged.Commit();
}
