// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "core/convert/animation_pipeline.h"
#include "core/convert/band_pipeline.h"
#include "core/convert/picture_size.h"
#include "core/convert/text_render.h"
#include "core/convert/watermark.h"
#include "imaging/colour.h"
#include "imaging/exif_date.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "imaging/personal_data.h"

namespace {

// The file name of a path without its last extension.
std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// The fields of a watermark text for the made width x height picture.
NameFields MarkFields(const std::string& source, uint32_t width, uint32_t height,
                      const std::string& dateTaken, size_t number, const ConvertParams& params)
{
    NameFields fields;
    fields.name = BaseName(source);
    fields.number = number == 0 ? 1 : number;
    fields.width = width;
    fields.height = height;
    fields.date = dateTaken.empty() ? FileDate(source) : dateTaken;
    fields.format = GetFormatWord(params);
    return fields;
}

bool NeedsMarkCache(const ConvertParams& params, bool hasFields)
{
    return hasFields || params.m_mark.widthPercent > 0 || params.m_mark.edge != MarkEdge::None;
}

// Lays the run's watermark on the made picture.
imaging::Status AddWatermark(imaging::Image& image, const PreparedRun& run,
                             const std::string& source, const std::string& dateTaken, size_t number)
{
    std::shared_ptr<const TextMask> mask;
    std::shared_ptr<const imaging::Image> overlay;
    if (imaging::Status s = FindWatermark(run, source, image.Width(), image.Height(), dateTaken,
                                          number, mask, overlay);
        !s)
        return s;
    if (mask)
        AddTextWatermark(image, *mask, run.params);
    if (overlay)
        AddImageWatermark(image, *overlay, run.params);
    return imaging::Status::Ok();
}

}  // namespace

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

void TellFacts(const std::string& source, uint32_t width, uint32_t height,
               const imaging::Metadata& meta, PictureFacts& facts)
{
    facts.width = width;
    facts.height = height;
    facts.date = imaging::ExifDateTaken(meta.exif);
    if (facts.date.empty())
        facts.date = FileDate(source);
    facts.note = meta.note;
}

imaging::Status FindWatermark(const PreparedRun& run, const std::string& source, uint32_t width,
                              uint32_t height, const std::string& dateTaken, size_t number,
                              std::shared_ptr<const TextMask>& mask,
                              std::shared_ptr<const imaging::Image>& overlay)
{
    mask.reset();
    overlay.reset();
    const ConvertParams& params = run.params;
    if (params.m_textWatermark && run.text) {
        if (!run.marks) {
            mask = run.text;
            return imaging::Status::Ok();
        }
        const std::string text =
            run.markHasFields ? MakeMarkText(run.markText, MarkFields(source, width, height,
                                                                      dateTaken, number, params))
                              : params.m_watermark;
        return run.marks->Text(text, run.marks->MarkWidth(width), mask);
    }
    if (!params.m_textWatermark && run.overlay) {
        overlay = run.overlay;
        if (run.marks)
            return run.marks->Overlay(run.marks->MarkWidth(width), overlay);
    }
    return imaging::Status::Ok();
}

imaging::Status PrepareRun(const ConvertParams& params, PreparedRun& run)
{
    run = PreparedRun();
    run.params = params;
    if (params.m_watermark.empty())
        return imaging::Status::Ok();
    if (params.m_textWatermark) {
        run.markText = ReadMarkText(params.m_watermark);
        for (const NameTemplate::Piece& piece : run.markText.pieces)
            run.markHasFields = run.markHasFields || piece.field != NameTemplate::Field::Text;
        auto mask = std::make_shared<TextMask>();
        // A text with fields is drawn for each picture; the font is tried here on its words.
        NameFields sample;
        sample.name = "name";
        sample.number = 1;
        const std::string text =
            run.markHasFields ? MakeMarkText(run.markText, sample) : params.m_watermark;
        if (imaging::Status s = RenderText(text, params.m_font, *mask); !s) {
            // Fitted to a picture's width, a long text can still be drawn in a smaller font.
            if (s.Code() != imaging::ErrorCode::TooLarge || params.m_mark.widthPercent <= 0)
                return s;
            mask = std::make_shared<TextMask>();
        }
        run.text = std::move(mask);
        if (NeedsMarkCache(params, run.markHasFields))
            run.marks = std::make_shared<MarkCache>(params, nullptr);
        return imaging::Status::Ok();
    }
    auto overlay = std::make_shared<imaging::Image>();
    if (imaging::Status s =
            imaging::LoadFile(params.m_watermark, imaging::ImageType::None, {}, *overlay);
        !s)
        return s;
    run.overlay = std::move(overlay);
    if (NeedsMarkCache(params, false))
        run.marks = std::make_shared<MarkCache>(params, run.overlay);
    return imaging::Status::Ok();
}

imaging::Status LoadPicture(const std::string& source, imaging::Image& image,
                            const std::atomic<bool>* cancel, const ConvertParams* sizedFor)
{
    imaging::DecodeOptions options;
    options.cancel = cancel;
    if (sizedFor)
        options.wantedSize = [sizedFor](uint32_t width, uint32_t height, uint32_t& needWidth,
                                        uint32_t& needHeight) {
            const SizePlan plan = PlanSize(*sizedFor, width, height);
            needWidth = plan.resize ? uint32_t(std::max<int64_t>(plan.width, 1)) : 0;
            needHeight = plan.resize ? uint32_t(std::max<int64_t>(plan.height, 1)) : 0;
        };
    if (imaging::Status s = imaging::LoadFile(source, imaging::ImageType::None, options, image); !s)
        return s;
    image.RaiseTo24Bits();
    return imaging::Status::Ok();
}

imaging::Status PreparePicture(const std::string& source, const PreparedRun& run,
                               imaging::Image& image, const std::atomic<bool>* cancel,
                               size_t number)
{
    if (imaging::Status s = LoadPicture(source, image, cancel, &run.params); !s)
        return s;
    return FinishPicture(source, run, image, cancel, number);
}

imaging::Status FinishPicture(const std::string& source, const PreparedRun& run,
                              imaging::Image& image, const std::atomic<bool>* cancel, size_t number)
{
    // A picture decoded reduced for its size is planned as the file's whole picture.
    const bool reduced =
        image.Width() < image.SourceWidth() && image.Height() < image.SourceHeight();
    const SizePlan plan = PlanSize(run.params, reduced ? image.SourceWidth() : image.Width(),
                                   reduced ? image.SourceHeight() : image.Height());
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
    return FinishSizedPicture(source, run, plan, image, number);
}

imaging::Status MakePicture(const imaging::Image& decoded, const std::string& source,
                            const PreparedRun& run, imaging::Image& image,
                            const std::atomic<bool>* cancel, size_t number)
{
    const SizePlan plan = PlanSize(run.params, decoded.Width(), decoded.Height());
    if (IsCancelled(cancel))
        return Cancelled("before resizing '" + source + "'");
    if (imaging::Status s =
            plan.resize ? decoded.ResampleTo(plan.width, plan.height, image) : decoded.Clone(image);
        !s) {
        image.Clear();
        return s;
    }
    return FinishSizedPicture(source, run, plan, image, number);
}

imaging::Status FinishSizedPicture(const std::string& source, const PreparedRun& run, SizePlan plan,
                                   imaging::Image& image, size_t number)
{
    const ConvertParams& params = run.params;
    // Read before the metadata may be left out: a watermark's {date} is the day it was taken.
    const std::string dateTaken = run.markHasFields && run.params.m_textWatermark
                                      ? imaging::ExifDateTaken(image.Meta().exif)
                                      : std::string();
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

    if (imaging::Status s = AddWatermark(image, run, source, dateTaken, number); !s) {
        image.Clear();
        return s;
    }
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
    if (imaging::Status streamed;
        StageStreamed(source, output, run, cancel, staged, facts, streamed))
        return streamed;
    imaging::Image image;
    if (imaging::Status s = PreparePicture(source, run, image, cancel, facts ? facts->number : 0);
        !s)
        return s;
    return StageMadePicture(image, source, output, run, cancel, staged, facts);
}

imaging::Status StageMadePicture(imaging::Image& image, const std::string& source,
                                 const std::string& output, const PreparedRun& run,
                                 const std::atomic<bool>* cancel, imaging::StagedFile& staged,
                                 PictureFacts* facts)
{
    const imaging::FormatRow* format = run.params.m_format;
    if (!format)
        return NoOutputFormat();
    if (IsCancelled(cancel))
        return Cancelled("before '" + output + "' was written");
    if (facts)
        TellFacts(source, image.Width(), image.Height(), image.Meta(), *facts);
    // An animated source to an animated format: every frame, made as this first one was.
    if (imaging::Status s;
        StageAnimation(source, output, run, cancel, staged, facts ? facts->number : 0, s))
        return s;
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

// The search over one quality scale: what fits and what does not so far, and where to look
// next. Sizes are whatever the caller measures (whole files, or estimates from a sample).
class QualitySearch {
public:
    // `close` is the share of the limit a fitting size must reach to end the search.
    QualitySearch(double limit, double close, int low = 1, int high = 100)
        : m_limit(limit), m_close(close), m_low(low), m_high(high)
    {
    }

    // Records the size at `quality`; true when the search is over: a size close enough under
    // the limit, or no quality left between a fitting and a failing one.
    bool Record(int quality, double size)
    {
        if (size <= m_limit) {
            m_fitting = quality;
            m_fittingSize = size;
            m_low = quality + 1;
            if (size >= m_limit * m_close)
                return true;
        } else {
            m_failing = quality;
            m_failingSize = size;
            m_high = quality - 1;
        }
        return m_low > m_high;
    }

    // The next quality to try: between a fitting and a failing one, where the limit would lie
    // if the size grew evenly in its logarithm; with one side only, by the growth a quality
    // step has in the middle of the scale (about 3 %, measured for JPEG, WebP and AVIF on
    // photographs). Both aim a little under the limit.
    int Next() const
    {
        constexpr double kGrowthPerStep = 0.03;
        const double aim = std::log(m_limit * 0.95);
        int quality;
        if (m_fitting && m_failing) {
            const double t = (aim - std::log(m_fittingSize)) /
                             (std::log(m_failingSize) - std::log(m_fittingSize));
            quality = m_fitting + int(t * (m_failing - m_fitting) + 0.5);
        } else if (m_failing) {
            quality = m_failing - int((std::log(m_failingSize) - aim) / kGrowthPerStep + 0.5);
        } else {
            quality = m_fitting + int((aim - std::log(m_fittingSize)) / kGrowthPerStep + 0.5);
        }
        return std::clamp(quality, m_low, m_high);
    }

    int Fitting() const { return m_fitting; }  // 0 while nothing fits
    int Low() const { return m_low; }
    int High() const { return m_high; }

private:
    double m_limit;
    double m_close;
    int m_low, m_high;
    int m_fitting = 0, m_failing = 0;  // the best quality that fits, the lowest that does not
    double m_fittingSize = 0, m_failingSize = 0;
};

// Every sixth band of 64 rows of a large picture, stacked: a picture whose file grows with the
// quality as the whole one's does (bands of whole blocks for every one of the encoders), at a
// sixth of the cost of an encode. Empty (invalid) for a picture too small to gain from it.
imaging::Image SampleBands(const imaging::Image& picture)
{
    constexpr uint32_t kBand = 64, kEvery = 6;
    imaging::Image sample;
    const uint32_t bands = picture.Height() / kBand;
    if (uint64_t(picture.Width()) * picture.Height() < 1000000 || bands < 2 * kEvery)
        return sample;
    const uint32_t taken = bands / kEvery;
    if (!sample.Allocate(picture.Width(), taken * kBand, picture.HasAlpha()))
        return imaging::Image();
    for (uint32_t b = 0; b < taken; ++b) {
        // The middle band of each group of six, so the first and last rows are not favoured.
        const uint32_t from = (b * kEvery + kEvery / 2) * kBand;
        for (uint32_t y = 0; y < kBand; ++y) {
            std::memcpy(sample.Row(b * kBand + y), picture.Row(from + y), picture.RowBytes());
            if (picture.HasAlpha())
                std::memcpy(sample.AlphaRow(b * kBand + y), picture.AlphaRow(from + y),
                            picture.Width());
        }
    }
    sample.Meta() = picture.Meta();
    return sample;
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
    const auto encode = [&](const imaging::Image& image, int quality, imaging::MemoryWriter& out) {
        options.quality = quality;
        return imaging::Encode(image, format.type, options, out);
    };

    QualitySearch search(double(limit), 0.9);
    uint64_t smallest = 0;
    bool done = false;
    // One encode of the whole picture: kept when it fits; its size in `size`.
    const auto encodeWhole = [&](int quality, uint64_t& size) -> imaging::Status {
        imaging::MemoryWriter out;
        if (imaging::Status s = encode(picture, quality, out); !s)
            return s;
        if (encodes)
            ++*encodes;
        size = out.Size();
        done = search.Record(quality, double(size));
        if (size <= limit)
            bytes = out.Take();
        else
            smallest = smallest == 0 ? size : std::min(smallest, size);
        return imaging::Status::Ok();
    };

    int quality = options.quality > 0 ? options.quality : FirstGuess(picture, limit);

    // A large picture: the quality is looked for on a sample of its bands first. The sample's
    // size, less what every file holds whatever its pixels (headers, metadata), scaled to the
    // whole picture estimates the file's; each encode of the whole corrects the scale.
    if (const imaging::Image sample = SampleBands(picture); sample.IsValid()) {
        double fixed = 0;
        imaging::Image blank;
        if (blank.Allocate(16, 16, picture.HasAlpha())) {
            std::memset(blank.Pixels(), 128, size_t(16) * blank.RowBytes());
            blank.Meta() = picture.Meta();
            imaging::MemoryWriter out;
            if (imaging::Status s = encode(blank, 50, out); !s)
                return s;
            fixed = double(out.Size());
        }
        double scale = double(picture.Height()) / sample.Height();
        std::vector<double> sampled(101, 0);  // the sample's size at each quality tried
        for (int round = 0; round < 2 && !done; ++round) {
            // Aimed a little tighter than the files are: the estimate errs.
            QualitySearch guess(double(limit) * 0.97, 0.95, search.Low(), search.High());
            for (int q = quality;; q = guess.Next()) {
                if (sampled[q] == 0) {
                    imaging::MemoryWriter out;
                    if (imaging::Status s = encode(sample, q, out); !s)
                        return s;
                    sampled[q] = std::max(double(out.Size()) - fixed, 1.0);
                }
                if (guess.Record(q, fixed + sampled[q] * scale))
                    break;
            }
            quality = guess.Fitting() ? guess.Fitting() : search.Low();
            uint64_t size = 0;
            if (imaging::Status s = encodeWhole(quality, size); !s)
                return s;
            scale = std::max(double(size) - fixed, 1.0) / sampled[quality];
            if (!done)
                quality = search.Next();
        }
    }

    while (!done) {
        uint64_t size = 0;
        if (imaging::Status s = encodeWhole(quality, size); !s)
            return s;
        if (!done)
            quality = search.Next();
    }
    if (!search.Fitting())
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
