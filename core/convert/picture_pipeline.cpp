// One picture through the conversion: load, resize, watermark, encode.
#include "core/convert/picture_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "core/convert/picture_size.h"
#include "core/convert/text_render.h"
#include "core/convert/watermark.h"
#include "imaging/colour.h"
#include "imaging/exif_date.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "imaging/personal_data.h"

namespace {

imaging::Status Cancelled(const std::string& what)
{
    return imaging::Status::Fail(imaging::ErrorCode::Cancelled, "image: cancelled " + what);
}

bool IsCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// A file's modification date in local time, YYYY-MM-DD; empty when it cannot be read.
std::string FileDate(const std::string& path)
{
    struct stat st {};
    tm local{};
    char date[16];
    if (::stat(path.c_str(), &st) != 0 || !::localtime_r(&st.st_mtime, &local) ||
        std::strftime(date, sizeof date, "%Y-%m-%d", &local) == 0)
        return std::string();
    return date;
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

imaging::Status PreparePicture(const std::string& source, const PreparedRun& run,
                               imaging::Image& image, const std::atomic<bool>* cancel)
{
    const ConvertParams& params = run.params;
    imaging::DecodeOptions options;
    options.cancel = cancel;
    if (imaging::Status s = imaging::LoadFile(source, imaging::ImageType::None, options, image); !s)
        return s;
    image.RaiseTo24Bits();

    SizePlan plan = PlanSize(params, image.Width(), image.Height());
    if (plan.resize) {
        if (IsCancelled(cancel)) {
            image.Clear();
            return Cancelled("before resizing '" + source + "'");
        }
        // A resize that fails (a size too large to allocate) must not pass for a converted
        // file of the wrong size.
        if (imaging::Status s = image.Resample(plan.width, plan.height); !s) {
            image.Clear();
            return s;
        }
    }
    if (params.m_size.mode == SizeMode::Fill && params.m_size.crop == CropAnchor::Smart)
        SmartCropOffset(image, plan.canvasWidth, plan.canvasHeight, plan.x, plan.y);
    // A pad without a colour is transparent where the output keeps alpha, else black.
    const bool transparent =
        !params.m_size.hasBackground && params.m_format && params.m_format->carries.alpha;
    const uint8_t alpha = params.m_size.hasBackground ? params.m_size.backgroundAlpha
                          : transparent               ? 0
                                                      : 255;
    if (imaging::Status s = PlaceOnCanvas(image, plan, params.m_size.background, alpha); !s) {
        image.Clear();
        return s;
    }

    if (params.m_metadata == MetadataChoice::RemoveAll) {
        image.Meta().exif.clear();
        image.Meta().xmp.clear();
    } else if (params.m_metadata == MetadataChoice::RemovePersonal) {
        // Fails only for want of memory, and then nothing of the kind is left either.
        (void)imaging::RemovePersonalData(image.Meta());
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
                             imaging::StagedFile& staged, PictureFacts* facts)
{
    const imaging::FormatRow* format = run.params.m_format;
    if (!format)
        return NoOutputFormat();  // nothing could be written: spare the decoding
    imaging::Image image;
    if (imaging::Status s = PreparePicture(source, run, image, cancel); !s)
        return s;
    if (IsCancelled(cancel))
        return Cancelled("before '" + output + "' was written");
    if (facts) {
        facts->width = image.Width();
        facts->height = image.Height();
        facts->date = imaging::ExifDateTaken(image.Meta().exif);
        if (facts->date.empty())
            facts->date = FileDate(source);
    }
    // Each format's defaults unless chosen: JPEG 90, TIFF uncompressed, the later formats' own.
    const imaging::EncodeOptions& options = run.params.m_encode;
    if (run.params.m_maxBytes > 0) {
        imaging::FitColoursToFormat(image, format->type);
        std::vector<uint8_t> bytes;
        if (imaging::Status s =
                EncodeWithin(image, *format, options, run.params.m_maxBytes, cancel, bytes);
            !s)
            return IsCancelled(cancel) ? Cancelled("while '" + output + "' was made") : s;
        return imaging::StageFile(
            output, std::string(format->outputWord),
            [&](imaging::ByteWriter& out) {
                return out.Write(bytes.data(), bytes.size())
                           ? imaging::Status::Ok()
                           : imaging::Status::Fail(imaging::ErrorCode::Io,
                                                   std::string(format->outputWord) +
                                                       ": cannot write '" + output + "'" +
                                                       imaging::WriteFailureText(out));
            },
            cancel, staged);
    }
    // The encoder writes a temporary file beside the target, renamed over it only on commit,
    // so a failure never destroys an existing file, and an output path that is the source
    // itself is replaced only by a whole new picture.
    imaging::FitColoursToFormat(image, format->type);  // in place: no copy of the picture
    imaging::Status s = imaging::StageSave(image, output, format->type, options, cancel, staged);
    if (!s && IsCancelled(cancel))
        return Cancelled("while '" + output + "' was written");
    return s;
}

namespace {

// Where the search starts: the quality at which photographs take the bits a pixel the limit
// leaves, read off what our encoders spend on photographs (JPEG, WebP and AVIF lie close enough
// on this scale for a first step; the search corrects it).
int FirstGuess(const imaging::Image& picture, uint64_t limit)
{
    const struct {
        int quality;
        double bitsPerPixel;
    } spent[] = {{1, 0.05}, {25, 0.35}, {50, 0.55}, {75, 0.9}, {90, 1.6}, {100, 5.0}};
    const double pixels = double(picture.Width()) * picture.Height();
    const double bits = pixels > 0 ? double(limit) * 8 / pixels : 0;
    if (bits <= spent[0].bitsPerPixel)
        return 1;
    for (size_t i = 1; i < std::size(spent); ++i) {
        if (bits <= spent[i].bitsPerPixel) {
            const double t = std::log(bits / spent[i - 1].bitsPerPixel) /
                             std::log(spent[i].bitsPerPixel / spent[i - 1].bitsPerPixel);
            return spent[i - 1].quality + int(t * (spent[i].quality - spent[i - 1].quality) + 0.5);
        }
    }
    return 100;
}

}  // namespace

imaging::Status EncodeWithin(const imaging::Image& picture, const imaging::FormatRow& format,
                             imaging::EncodeOptions options, uint64_t limit,
                             const std::atomic<bool>* cancel, std::vector<uint8_t>& bytes,
                             int* encodes)
{
    const std::string word(format.outputWord);
    if (!format.choices.quality || options.lossless)
        return imaging::Status::Fail(imaging::ErrorCode::Unsupported,
                                     word + ": has no quality to aim at a file size with");
    options.cancel = cancel;
    int low = 1, high = 100;
    int fitting = 0, failing = 0;  // the best quality that fits, the lowest that does not
    uint64_t fittingSize = 0, failingSize = 0;
    int quality = options.quality > 0 ? options.quality : FirstGuess(picture, limit);
    uint64_t smallest = 0;
    while (low <= high) {
        options.quality = quality;
        imaging::MemoryWriter out;
        if (imaging::Status s = imaging::Encode(picture, format.type, options, out); !s)
            return s;
        if (encodes)
            ++*encodes;
        const uint64_t size = out.Size();
        if (size <= limit) {
            fitting = quality;
            fittingSize = size;
            bytes = out.Take();
            if (size * 10 >= limit * 9)
                break;  // close enough under the limit
            low = quality + 1;
        } else {
            failing = quality;
            failingSize = size;
            smallest = smallest == 0 ? size : std::min(smallest, size);
            high = quality - 1;
        }
        if (low > high)
            break;
        // The next quality: between a fitting and a failing one, where the limit would lie if
        // the size grew evenly in its logarithm; else halfway to the end still open.
        // With one side only, a size grows by about 3 % a quality step in the middle of the
        // scale (measured for JPEG, WebP and AVIF on photographs): aim a little under the limit.
        constexpr double kGrowthPerStep = 0.03;
        const double aim = std::log(double(limit) * 0.95);
        if (fitting && failing) {
            const double t = (aim - std::log(double(fittingSize))) /
                             (std::log(double(failingSize)) - std::log(double(fittingSize)));
            quality = fitting + int(t * (failing - fitting) + 0.5);
        } else if (failing) {
            quality = failing - int((std::log(double(failingSize)) - aim) / kGrowthPerStep + 0.5);
        } else {
            quality = fitting + int((aim - std::log(double(fittingSize))) / kGrowthPerStep + 0.5);
        }
        quality = std::clamp(quality, low, high);
    }
    if (!fitting)
        return imaging::Status::Fail(imaging::ErrorCode::TooLarge,
                                     word + ": even at quality 1 the file is " +
                                         std::to_string(smallest) + " bytes, more than the " +
                                         std::to_string(limit) + " allowed");
    return imaging::Status::Ok();
}

imaging::Status CopyFileDates(const std::string& source, const std::string& output)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return imaging::Status::Fail(imaging::ErrorCode::Io, "cannot read the date of '" + source +
                                                                 "': " + std::strerror(errno));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, output.c_str(), times, 0) != 0)
        return imaging::Status::Fail(imaging::ErrorCode::Io,
                                     "converted, but the date of '" + output +
                                         "' cannot be set: " + std::strerror(errno));
    return imaging::Status::Ok();
}

imaging::Status ConvertPicture(const std::string& source, const std::string& output,
                               const PreparedRun& run)
{
    imaging::StagedFile staged;
    if (imaging::Status s = StagePicture(source, output, run, nullptr, staged); !s)
        return s;
    return staged.Commit();
}
