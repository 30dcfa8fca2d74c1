// SPDX-License-Identifier: GPL-3.0-or-later
// One picture through the conversion in bands of rows.
#include "core/convert/band_pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "core/convert/picture_size.h"
#include "imaging/band_codecs.h"
#include "imaging/exif_date.h"
#include "imaging/format_registry.h"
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

// Whether the resized rows can go straight into the output: nothing of what follows the
// resize needs the whole picture.
bool StreamsToTheEnd(const PreparedRun& run, const SizePlan& plan, const imaging::BandInfo& info)
{
    const ConvertParams& params = run.params;
    return imaging::TakesBands(params.m_format->type) && params.m_maxBytes == 0 && plan.x == 0 &&
           plan.y == 0 && plan.canvasWidth == plan.width && plan.canvasHeight == plan.height &&
           !run.text && !run.overlay && (!params.m_toSrgb || info.meta.iccProfile.empty());
}

// Every band of `source` into `sink`, which is told `info` (the source's, its metadata as the
// output keeps it).
imaging::Status Pump(imaging::BandSource& source, const imaging::BandInfo& info,
                     imaging::BandSink& sink, const std::atomic<bool>* cancel,
                     const std::string& output, BandProbe* probe)
{
    if (imaging::Status s = sink.Start(info); !s)
        return s;
    const size_t rowBytes = size_t{info.width} * 3;
    std::vector<uint8_t> band(rowBytes * imaging::kBandRows);
    const imaging::HeldShare share(probe ? &probe->held : nullptr, band.size());
    uint8_t* rows[imaging::kBandRows];
    for (uint32_t i = 0; i < imaging::kBandRows; ++i)
        rows[i] = band.data() + i * rowBytes;
    for (uint32_t y = 0; y < info.height; y += imaging::kBandRows) {
        if (IsCancelled(cancel))
            return Cancelled("while '" + output + "' was written");
        const uint32_t count = std::min(imaging::kBandRows, info.height - y);
        if (imaging::Status s = source.ReadRows(count, rows, nullptr); !s)
            return s;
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
    const SizePlan plan = PlanSize(params, decoded.width, decoded.height);
    if (plan.resize && IsCancelled(cancel)) {
        result = Cancelled("before resizing '" + source + "'");
        return true;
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

    if (!StreamsToTheEnd(run, plan, bands->Info())) {
        // The resized picture, which is small after a reduction, goes on as a decoded one.
        if (route)
            *route = BandRoute::Assembled;
        imaging::Image image;
        if (imaging::Status s = imaging::AssembleBands(*bands, image, cancel); !s) {
            result = s.Code() == imaging::ErrorCode::Cancelled && plan.resize
                         ? Cancelled("before resizing '" + source + "'")
                         : s;
            return true;
        }
        const imaging::HeldShare share(held, uint64_t(image.Width()) * image.Height() *
                                                 (image.HasAlpha() ? 4 : 3));
        bands.reset();
        result = FinishSizedPicture(source, run, plan, image, facts ? facts->number : 0);
        if (result)
            result = StageMadePicture(image, source, output, run, cancel, staged, facts);
        return true;
    }

    if (route)
        *route = BandRoute::Streamed;
    // What FinishSizedPicture does to the metadata of a picture that goes on in bands.
    imaging::BandInfo info = bands->Info();
    imaging::Metadata& meta = info.meta;
    if (params.m_metadata == MetadataChoice::RemoveAll) {
        meta.exif.clear();
        meta.xmp.clear();
    } else if (params.m_metadata == MetadataChoice::RemovePersonal) {
        (void)imaging::RemovePersonalData(meta);
    }
    if (IsCancelled(cancel)) {
        result = Cancelled("before '" + output + "' was written");
        return true;
    }
    if (facts) {
        facts->width = info.width;
        facts->height = info.height;
        facts->date = imaging::ExifDateTaken(meta.exif);
        if (facts->date.empty())
            facts->date = FileDate(source);
    }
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
                imaging::MakeBandSink(format->type, encode, out);
            return Pump(*bands, info, *sink, cancel, output, probe);
        },
        cancel, staged);
    if (!result && IsCancelled(cancel))
        result = Cancelled("while '" + output + "' was written");
    return true;
}
