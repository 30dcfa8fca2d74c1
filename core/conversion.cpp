// Converting one entry (load, resize, watermark, save) and the conversion loop over the list.
#include <cstdint>

#include <wx/filename.h>

#include "core/convert_params.h"
#include "core/format_table.h"
#include "core/item.h"
#include "core/item_list.h"
#include "core/native_path.h"
#include "core/watermark.h"
#include "imaging/image_io.h"

namespace {

// The size the settings ask for; a side below 1 or an unchanged size means "leave it".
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

}  // namespace

imaging::Status CItem::PrepareImage(imaging::Image& image, const ConvertParams& params) const
{
    if (imaging::Status s =
            imaging::LoadFile(ToNativePath(m_path), imaging::ImageType::None, {}, image);
        !s)
        return s;
    image.RaiseTo24Bits();

    const int64_t width = image.Width();
    const int64_t height = image.Height();
    int64_t newWidth = 0;
    int64_t newHeight = 0;
    GetTargetSize(params, width, height, newWidth, newHeight);
    if (newWidth >= 1 && newHeight >= 1 && (newWidth != width || newHeight != height)) {
        // A resize that fails (a size too large to allocate) must not pass for a converted
        // file of the wrong size.
        if (imaging::Status s = image.Resample(newWidth, newHeight); !s) {
            image.Clear();
            return s;
        }
    }

    if (params.m_textWatermark)
        AddTextWatermark(image, params);
    else
        AddImageWatermark(image, params);
    return imaging::Status::Ok();
}

wxString CItem::GetOutputPath(const ConvertParams& params) const
{
    return params.m_outputFolder + wxFileName::GetPathSeparator() + GetFileName(m_name) + "." +
           params.m_format;
}

imaging::Status CItem::ConvertWithStatus(const ConvertParams& params) const
{
    // Converting a string to bytes caches inside it; the settings are shared between workers,
    // so the format word is read through a copy of its own.
    const wxString format = params.m_format;
    const ImageType type = GetImageType(format);
    if (type == ImageType::None)  // nothing could be written: spare the decoding
        return imaging::Status::Fail(imaging::ErrorCode::Unsupported,
                                     "image: '" + format.utf8_string() +
                                         "' is not an output format");
    imaging::Image image;
    if (imaging::Status s = PrepareImage(image, params); !s)
        return s;
    imaging::EncodeOptions options;
    options.jpegQuality = 90;
    options.tiffCompression = 1;  // uncompressed
    // The encoder writes a temporary file beside the target and renames it over the target
    // only when complete, so a failure never destroys an existing file, and an output path
    // that is the source itself is replaced only by a whole new picture.
    return imaging::SaveFile(image, ToNativePath(GetOutputPath(params)), type, options);
}

bool CItem::Convert(const ConvertParams& params) const
{
    return static_cast<bool>(ConvertWithStatus(params));
}

void CItemList::ConvertAll(const ConvertParams& params)
{
    const std::vector<CItem*> items = GetItems();
    m_stop = false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (m_stop)
            continue;  // cancelled: neither converted nor reported
        const bool ok = items[i]->Convert(params);
        for (IObserver* observer : m_observers)
            observer->OnConvertProgress(static_cast<int>(i), ok);
    }
}
