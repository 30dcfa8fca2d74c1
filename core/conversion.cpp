// Converting one entry (load, resize, watermark, save) and the conversion loop over the list.
#include "core/conversion.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <wx/filename.h>

#include "core/convert_params.h"
#include "core/convert_run.h"
#include "core/format_table.h"
#include "core/item.h"
#include "core/item_list.h"
#include "core/native_path.h"
#include "core/watermark.h"
#include "imaging/colour.h"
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

// Which file a path names, if it names one: device and inode.
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdentifyFile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId(st.st_dev, st.st_ino);
}

// One spelling for a path that need not exist yet; a path that cannot be resolved as itself.
std::string CanonicalPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// 'dir/photo.png' -> 'dir/photo_3.png', as the list numbers a second 'photo.png'.
std::string NumberedPath(const std::string& path, int n)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

}  // namespace

std::vector<wxString> PlanOutputPaths(const std::vector<wxString>& sources,
                                      const std::vector<wxString>& outputs)
{
    const size_t count = std::min(sources.size(), outputs.size());
    std::vector<std::optional<FileId>> sourceIds(count);
    std::vector<std::string> nativeOutputs(count);
    std::set<std::string> taken;  // every output of the run, as planned so far
    for (size_t i = 0; i < count; ++i) {
        sourceIds[i] = IdentifyFile(ToNativePath(sources[i]));
        nativeOutputs[i] = ToNativePath(outputs[i]);
        taken.insert(CanonicalPath(nativeOutputs[i]));
    }
    // True when `path` is the source of an entry other than `self`.
    auto isOtherSource = [&](const std::string& path, size_t self) {
        const std::optional<FileId> id = IdentifyFile(path);
        if (!id || *id == sourceIds[self])
            return false;
        for (size_t j = 0; j < count; ++j)
            if (j != self && sourceIds[j] == id)
                return true;
        return false;
    };

    std::vector<wxString> planned(outputs.begin(), outputs.begin() + count);
    for (size_t i = 0; i < count; ++i) {
        if (nativeOutputs[i].empty() || !isOtherSource(nativeOutputs[i], i))
            continue;
        for (int n = 1;; ++n) {
            const std::string candidate = NumberedPath(nativeOutputs[i], n);
            if (isOtherSource(candidate, i) || !taken.insert(CanonicalPath(candidate)).second)
                continue;
            planned[i] = FromNativePath(candidate.c_str());
            break;
        }
    }
    return planned;
}

ConvertParams ResolveRunParams(const ConvertParams& params)
{
    ConvertParams resolved = params;
    if (params.m_watermark.empty())
        return resolved;
    if (params.m_textWatermark && !resolved.m_textMask) {
        resolved.m_textMask =
            std::make_shared<TextMask>(RenderTextMask(params.m_watermark, params.m_font));
    } else if (!params.m_textWatermark && !resolved.m_watermarkImage) {
        auto overlay = std::make_shared<imaging::Image>();
        if (!imaging::LoadFile(ToNativePath(params.m_watermark), imaging::ImageType::None, {},
                               *overlay))
            overlay->Clear();  // unusable: every picture goes without, as one by one would
        resolved.m_watermarkImage = std::move(overlay);
    }
    return resolved;
}

imaging::Status PreparePicture(const std::string& source, const ConvertParams& params,
                               imaging::Image& image, const std::atomic<bool>* cancel)
{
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

    if (params.m_textWatermark)
        AddTextWatermark(image, params);
    else
        AddImageWatermark(image, params);
    return imaging::Status::Ok();
}

imaging::Status NoOutputFormat(const wxString& format)
{
    return imaging::Status::Fail(imaging::ErrorCode::Unsupported,
                                 "image: '" + format.utf8_string() + "' is not an output format");
}

imaging::Status StageConversion(const std::string& source, const std::string& output,
                                const ConvertParams& params, imaging::ImageType type,
                                const std::atomic<bool>* cancel, imaging::StagedFile& staged)
{
    imaging::Image image;
    if (imaging::Status s = PreparePicture(source, params, image, cancel); !s)
        return s;
    if (cancel && cancel->load())
        return imaging::Status::Fail(imaging::ErrorCode::Io,
                                     "image: cancelled before '" + output + "' was written");
    imaging::EncodeOptions options;
    options.jpegQuality = 90;
    options.tiffCompression = 1;  // uncompressed
    // The encoder writes a temporary file beside the target, renamed over it only on commit,
    // so a failure never destroys an existing file, and an output path that is the source
    // itself is replaced only by a whole new picture.
    imaging::FitColoursToFormat(image, type);  // in place: no copy of the picture
    return imaging::StageSave(image, output, type, options, cancel, staged);
}

void CItemList::StartConvert(const ConvertParams& params, unsigned workers,
                             std::function<void()> wake)
{
    m_run.reset();
    std::vector<wxString> sources, outputs;
    for (const CItem* item : m_items) {
        sources.push_back(item->m_path);
        outputs.push_back(item->GetOutputPath(params));
    }
    // Entries whose names differ only in the extension may replace each other's output, but
    // no output may replace the file of another entry, read yet or not.
    outputs = PlanOutputPaths(sources, outputs);
    std::vector<RunEntry> entries;
    for (size_t i = 0; i < sources.size(); ++i)
        entries.push_back({sources[i], outputs[i]});
    m_run = std::make_unique<ConvertRun>(params, entries, workers, std::move(wake));
    m_run->m_beforeEntry = m_beforeConvertEntry;
    m_run->Start();
}

bool CItemList::DeliverConvertResults()
{
    if (!m_run)
        return false;
    if (m_delivering)
        return true;  // the outer call goes on with whatever is due
    m_delivering = true;
    const bool goesOn = m_run->DeliverReady([this](size_t index, const EntryResult& result) {
        for (IObserver* observer : m_observers)
            observer->OnConvertProgress(static_cast<int>(index), result.status);
    });
    m_delivering = false;
    if (!goesOn)
        m_run.reset();
    return goesOn;
}

void CItemList::WaitForConvertResults()
{
    if (m_run)
        m_run->WaitForResults();
}

void CItemList::StopConvert()
{
    if (m_run)
        m_run->Cancel();
}

void CItemList::ConvertAll(const ConvertParams& params, unsigned workers)
{
    StartConvert(params, workers);
    while (DeliverConvertResults())
        WaitForConvertResults();
}
