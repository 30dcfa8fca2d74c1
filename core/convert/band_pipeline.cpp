// SPDX-License-Identifier: GPL-3.0-or-later
// One picture through the conversion in bands of rows.
#include "core/convert/band_pipeline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/convert/picture_size.h"
#include "core/convert/watermark.h"
#include "imaging/band_codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_date.h"
#include "imaging/exif_orientation.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "imaging/jpeg_scans.h"
#include "imaging/personal_data.h"
#include "imaging/pnm_format.h"

namespace {

// Whether the output turns the colours of a picture with `profile` into sRGB because it cannot
// carry that profile as it is (see imaging::FitColoursToFormat).
bool OutputNeedsSrgb(const imaging::FormatRow& format, const std::vector<uint8_t>& profile)
{
    return !profile.empty() &&
           (!format.carries.iccProfile ||
            imaging::InspectProfile(profile.data(), profile.size()) != imaging::ProfileKind::Rgb);
}

// Whether the resized rows can go straight into the output: nothing of what follows the
// resize needs the whole picture. A grey profile's colours are turned only when every pixel of
// the picture is grey, which its bands cannot tell.
bool StreamsToTheEnd(const PreparedRun& run, const SizePlan& plan,
                     const std::vector<uint8_t>& profile)
{
    const ConvertParams& params = run.params;
    const bool turnsGrey =
        (params.m_toSrgb || OutputNeedsSrgb(*params.m_format, profile)) &&
        imaging::InspectProfile(profile.data(), profile.size()) == imaging::ProfileKind::Grey;
    return imaging::TakesBands(params.m_format->type) && params.m_maxBytes == 0 && plan.x == 0 &&
           plan.y == 0 && plan.canvasWidth == plan.width && plan.canvasHeight == plan.height &&
           !turnsGrey;
}

// What is done to each band between the resize and the encoder, in the whole picture's order:
// its colours turned into sRGB from `profile` (empty: kept), then the watermark laid, then the
// colours turned into sRGB from `outputProfile` for an output that cannot carry it.
struct BandFinish {
    std::vector<uint8_t> profile;
    std::shared_ptr<const TextMask> mask;
    std::shared_ptr<const imaging::Image> overlay;
    std::vector<uint8_t> outputProfile;
};

// Every band of `source` into `sink`, which is told `info` (the source's, its metadata as the
// output keeps it), each band finished as `finish` says.
imaging::Status Pump(imaging::BandSource& source, const imaging::BandInfo& info,
                     const BandFinish& finish, const ConvertParams& params, imaging::BandSink& sink,
                     const std::atomic<bool>* cancel, const std::string& output, BandProbe* probe)
{
    if (imaging::Status s = sink.Start(info); !s)
        return s;
    imaging::Image band;
    if (imaging::Status s = band.Allocate(info.width, imaging::kBandRows, false); !s)
        return s;
    const imaging::HeldShare share(probe ? &probe->held : nullptr,
                                   uint64_t(band.RowBytes()) * imaging::kBandRows);
    uint8_t* rows[imaging::kBandRows];
    for (uint32_t i = 0; i < imaging::kBandRows; ++i)
        rows[i] = band.Row(i);
    for (uint32_t y = 0; y < info.height; y += imaging::kBandRows) {
        if (IsCancelled(cancel))
            return Cancelled("while '" + output + "' was written");
        const uint32_t count = std::min(imaging::kBandRows, info.height - y);
        if (imaging::Status s = source.ReadRows(count, rows, nullptr); !s)
            return s;
        if (!finish.profile.empty())
            imaging::ConvertPixelsToSrgb(finish.profile, band.Pixels(), size_t{info.width} * count);
        if (finish.mask)
            AddTextWatermarkToBand(band, y, count, info.width, info.height, *finish.mask, params);
        if (finish.overlay)
            AddImageWatermarkToBand(band, y, count, info.width, info.height, *finish.overlay,
                                    params);
        if (!finish.outputProfile.empty())
            imaging::ConvertPixelsToSrgb(finish.outputProfile, band.Pixels(),
                                         size_t{info.width} * count);
        if (imaging::Status s = sink.WriteRows(count, rows, nullptr); !s)
            return s;
        if (probe && probe->onBand)
            probe->onBand(y + count);
    }
    return sink.Finish();
}

}  // namespace

bool StageStreamed(const std::string& source, const std::string& output, const PreparedRun& run,
                   const std::atomic<bool>* cancel, imaging::StagedFile& staged,
                   PictureFacts* facts, imaging::Status& result, BandProbe* probe)
{
    imaging::HeldBytes* held = probe ? &probe->held : nullptr;
    BandRoute* route = probe ? &probe->route : nullptr;
    if (route)
        *route = BandRoute::Whole;
    const ConvertParams& params = run.params;
    const imaging::FormatRow* format = params.m_format;
    if (!format)
        return false;
    imaging::DecodeOptions options;
    options.cancel = cancel;
    std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(source, options, held);
    if (!bands)
        return false;
    const imaging::BandInfo& decoded = bands->Info();
    const int orientation = decoded.orientation;
    const bool swap = imaging::OrientationSwapsSides(orientation);
    const SizePlan plan = PlanSize(params, swap ? decoded.height : decoded.width,
                                   swap ? decoded.width : decoded.height);
    if (plan.resize && IsCancelled(cancel)) {
        result = Cancelled("before resizing '" + source + "'");
        return true;
    }
    // The resized picture, which is small after a reduction, goes on as a decoded one.
    const auto finishWhole = [&](imaging::Image& image) {
        if (route)
            *route = BandRoute::Assembled;
        const imaging::HeldShare share(held, uint64_t(image.Width()) * image.Height() *
                                                 (image.HasAlpha() ? 4 : 3));
        bands.reset();
        result = FinishSizedPicture(source, run, plan, image, facts ? facts->number : 0);
        if (result)
            result = StageMadePicture(image, source, output, run, cancel, staged, facts);
        return true;
    };
    if (orientation != 1) {
        // Turned: the resize runs on the stored rows, and the resized picture is turned.
        imaging::Image image;
        if (imaging::Status s = imaging::ResampleTurnedBands(
                *bands, plan.resize ? uint32_t(plan.width) : 0,
                plan.resize ? uint32_t(plan.height) : 0, image, cancel, held);
            !s) {
            if (route)
                *route = BandRoute::Assembled;
            result = s.Code() == imaging::ErrorCode::Cancelled
                         ? Cancelled("before resizing '" + source + "'")
                         : s;
            return true;
        }
        return finishWhole(image);
    }
    if (plan.resize) {
        imaging::Status s;
        bands = imaging::ResampleBands(std::move(bands), uint32_t(plan.width),
                                       uint32_t(plan.height), held, s);
        if (!bands) {
            result = s;
            return true;
        }
    }

    if (!StreamsToTheEnd(run, plan, bands->Info().meta.iccProfile)) {
        imaging::Image image;
        if (imaging::Status s = imaging::AssembleBands(*bands, image, cancel); !s) {
            if (route)
                *route = BandRoute::Assembled;
            result = s.Code() == imaging::ErrorCode::Cancelled && plan.resize
                         ? Cancelled("before resizing '" + source + "'")
                         : s;
            return true;
        }
        return finishWhole(image);
    }

    if (route)
        *route = BandRoute::Streamed;
    // What FinishSizedPicture does to the metadata of a picture that goes on in bands.
    imaging::BandInfo info = bands->Info();
    imaging::Metadata& meta = info.meta;
    // Read before the metadata may be left out: a watermark's {date} is the day it was taken.
    const std::string dateTaken = run.markHasFields && params.m_textWatermark
                                      ? imaging::ExifDateTaken(meta.exif)
                                      : std::string();
    if (params.m_metadata == MetadataChoice::RemoveAll) {
        meta.exif.clear();
        meta.xmp.clear();
    } else if (params.m_metadata == MetadataChoice::RemovePersonal) {
        (void)imaging::RemovePersonalData(meta);
    }
    BandFinish finish;
    if (params.m_toSrgb) {
        finish.profile = std::move(meta.iccProfile);
        meta.iccProfile.clear();
    } else if (OutputNeedsSrgb(*format, meta.iccProfile)) {
        finish.outputProfile = std::move(meta.iccProfile);
        meta.iccProfile.clear();
    }
    if (imaging::Status s = FindWatermark(run, source, info.width, info.height, dateTaken,
                                          facts ? facts->number : 0, finish.mask, finish.overlay);
        !s) {
        result = s;
        return true;
    }
    if (IsCancelled(cancel)) {
        result = Cancelled("before '" + output + "' was written");
        return true;
    }
    if (facts)
        TellFacts(source, info.width, info.height, meta, *facts);
    if (format->fitsEncoder)
        if (imaging::Status s = format->fitsEncoder(info.width, info.height); !s) {
            result = s;
            return true;
        }
    imaging::EncodeOptions encode = params.m_encode;
    if (!encode.cancel)
        encode.cancel = cancel;
    result = imaging::StageFile(
        output, imaging::FormatWord(format->type),
        [&](imaging::ByteWriter& out) {
            std::unique_ptr<imaging::BandSink> sink =
                imaging::MakeBandSink(format->type, encode, out, held);
            return Pump(*bands, info, finish, params, *sink, cancel, output, probe);
        },
        cancel, staged);
    if (!result && IsCancelled(cancel))
        result = Cancelled("while '" + output + "' was written");
    return true;
}

namespace {

// The size of a JPEG, PNG, PNM, BMP or TGA file's picture from its first bytes, and whether a
// JPEG file keeps coefficients (several scans: 2 bytes for each of 64 per block of every
// component).
struct HeaderSize {
    uint64_t width = 0, height = 0, coefficients = 0;
    bool alpha = false;
};

bool ReadHeaderSize(const std::string& path, HeaderSize& size)
{
    // Without waiting, and only a regular file: the conversion itself says why another is not.
    std::vector<uint8_t> head;
    if (!imaging::ReadFileHead(path, 1 << 16, head))
        return false;
    const auto u16 = [&](size_t at) { return uint32_t(head[at]) << 8 | head[at + 1]; };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (head.size() >= 26 && std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        size.width = u32(16);
        size.height = u32(20);
        size.alpha = head[25] == 4 || head[25] == 6;
        return true;
    }
    const imaging::ImageType type = imaging::SniffFormat(head.data(), head.size());
    if (type == imaging::ImageType::Pnm) {
        imaging::ByteReader in(head.data(), head.size());
        imaging::PnmHeader pnm;
        if (!imaging::ReadPnmHeader(in, pnm))
            return false;
        size.width = pnm.width;
        size.height = pnm.height;
        size.alpha = pnm.channels == 2 || pnm.channels == 4;
        return true;
    }
    const auto le16 = [&](size_t at) { return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8; };
    const auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    if (type == imaging::ImageType::Bmp && head.size() >= 30) {
        // An OS/2 1.x header has 16-bit sides; the others 32-bit ones, a negative height for a
        // file stored top-down. Pixels of 16 and 32 bits may carry alpha.
        const bool core = le32(14) == 12;
        const int64_t width = core ? le16(18) : int32_t(le32(18));
        const int64_t height = core ? le16(20) : int32_t(le32(22));
        const uint32_t bits = core ? le16(24) : le16(28);
        size.width = uint64_t(std::max<int64_t>(width, 0));
        size.height = uint64_t(height < 0 ? -height : height);
        size.alpha = bits == 16 || bits == 32;
        return true;
    }
    if (type == imaging::ImageType::Tga) {
        // Alpha in 16 and 32-bit pixels and in 32-bit colour map entries.
        size.width = le16(12);
        size.height = le16(14);
        size.alpha = head[16] == 16 || head[16] == 32 || head[7] == 32;
        return true;
    }
    if (head.size() < 4 || head[0] != 0xff || head[1] != 0xd8)
        return false;
    for (size_t i = 2; i + 9 < head.size();) {
        if (head[i] != 0xff) {
            ++i;
            continue;
        }
        const uint8_t marker = head[i + 1];
        if (imaging::IsJpegFrameMarker(marker)) {
            size.height = u16(i + 5);
            size.width = u16(i + 7);
            // At most full-resolution colour: 3 components of 2 bytes a coefficient.
            if (imaging::IsProgressiveJpegFrame(marker))
                size.coefficients = size.width * size.height * 6;
            return true;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        i += 2 + u16(i + 2);
    }
    return false;
}

}  // namespace

uint64_t ExpectedMemory(const std::string& source, const PreparedRun& run)
{
    const ConvertParams& params = run.params;
    imaging::HeldBytes held;
    if (params.m_format) {
        std::unique_ptr<imaging::BandSource> bands =
            imaging::OpenBandFile(source, imaging::DecodeOptions(), &held);
        if (bands) {
            const imaging::BandInfo in = bands->Info();
            const bool swap = imaging::OrientationSwapsSides(in.orientation);
            const SizePlan plan =
                PlanSize(params, swap ? in.height : in.width, swap ? in.width : in.height);
            uint64_t extra = uint64_t(in.width) * 3 * imaging::kBandRows;
            if (plan.resize) {
                imaging::Status s;
                bands = imaging::ResampleBands(std::move(bands),
                                               uint32_t(swap ? plan.height : plan.width),
                                               uint32_t(swap ? plan.width : plan.height), &held, s);
            }
            if (bands && (!StreamsToTheEnd(run, plan, in.meta.iccProfile) || in.orientation != 1))
                extra += uint64_t(plan.canvasWidth) * plan.canvasHeight * 4 * 2;
            return held.Now() + extra;
        }
    }
    struct stat st {};
    const uint64_t fileBytes = ::stat(source.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    HeaderSize size;
    uint64_t decoded = fileBytes * 12;
    uint64_t resized = decoded;
    if (ReadHeaderSize(source, size) && size.width > 0 && size.height > 0) {
        decoded = size.width * size.height * (size.alpha ? 4 : 3) + size.coefficients;
        const SizePlan plan = PlanSize(params, int64_t(size.width), int64_t(size.height));
        resized = uint64_t(plan.canvasWidth) * uint64_t(plan.canvasHeight) * 4;
    }
    return fileBytes + decoded + resized;
}

uint64_t DefaultMemoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return uint64_t{1} << 30;
    return uint64_t(pages) * uint64_t(pageSize) / 4;
}
