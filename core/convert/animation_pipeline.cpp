// SPDX-License-Identifier: GPL-3.0-or-later
// Animations through the conversion: decoded frame by frame, each made as a picture, encoded.
#include "core/convert/animation_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/convert/picture_size.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace {

// The type of the file by its first bytes; None when it cannot be read.
imaging::ImageType TypeOfFile(const std::string& path)
{
    std::vector<uint8_t> head;
    return imaging::ReadFileHead(path, 16, head) ? imaging::DetectType(head.data(), head.size())
                                                 : imaging::ImageType::None;
}

bool HasFrames(imaging::ImageType type)
{
    return type == imaging::ImageType::Gif || type == imaging::ImageType::Webp;
}

// A smart crop is found on the first frame and taken by every frame: each frame is cut first to
// the part of the source the first frame's crop keeps, which the fill then covers, centred.
// False when there is nothing to do so.
bool CropLikeTheFirst(imaging::Animation& animation, const PreparedRun& run, PreparedRun& centred)
{
    const ConvertParams& params = run.params;
    if (params.m_size.mode != SizeMode::Fill || params.m_size.crop != CropAnchor::Smart ||
        animation.frames.size() < 2)
        return false;
    const uint32_t width = animation.width, height = animation.height;
    const SizePlan plan = PlanSize(params, width, height);
    imaging::Image sized;
    const imaging::Image& first = animation.frames.front().image;
    if (!(plan.resize ? first.ResampleTo(plan.width, plan.height, sized) : first.Clone(sized)))
        return false;
    int64_t x = plan.x, y = plan.y;
    SmartCropOffset(sized, plan.canvasWidth, plan.canvasHeight, x, y);
    // The window in the source's pixels.
    const double scaleX = double(width) / plan.width, scaleY = double(height) / plan.height;
    const uint32_t cropWidth = uint32_t(std::clamp<int64_t>(
        std::llround(std::min(plan.canvasWidth, plan.width) * scaleX), 1, width));
    const uint32_t cropHeight = uint32_t(std::clamp<int64_t>(
        std::llround(std::min(plan.canvasHeight, plan.height) * scaleY), 1, height));
    const uint32_t left =
        uint32_t(std::clamp<int64_t>(std::llround(-x * scaleX), 0, width - cropWidth));
    const uint32_t top =
        uint32_t(std::clamp<int64_t>(std::llround(-y * scaleY), 0, height - cropHeight));
    for (imaging::AnimationFrame& frame : animation.frames) {
        imaging::Image cut;
        if (!cut.Allocate(cropWidth, cropHeight, frame.image.HasAlpha()))
            return false;
        for (uint32_t row = 0; row < cropHeight; ++row) {
            std::memcpy(cut.Row(row), frame.image.Row(top + row) + size_t(left) * 3,
                        size_t(cropWidth) * 3);
            if (cut.HasAlpha())
                std::memcpy(cut.AlphaRow(row), frame.image.AlphaRow(top + row) + left, cropWidth);
        }
        frame.image = std::move(cut);
    }
    animation.width = cropWidth;
    animation.height = cropHeight;
    centred = run;
    centred.params.m_size.crop = CropAnchor::Centre;
    return true;
}

imaging::Status MakeFrames(const std::vector<uint8_t>& bytes, const std::string& source,
                           const PreparedRun& run, imaging::Animation& animation,
                           const std::atomic<bool>* cancel, size_t number)
{
    imaging::DecodeOptions options;
    options.cancel = cancel;
    if (imaging::Status s = imaging::DecodeFrames(bytes.data(), bytes.size(), options, animation);
        !s)
        return s;
    PreparedRun centred;
    const PreparedRun& each = CropLikeTheFirst(animation, run, centred) ? centred : run;
    // Each frame is made with the file's metadata, as a picture would be (its colours turned by
    // the profile, a watermark's date taken from the EXIF block); the first frame's is then the
    // animation's, and the others' dropped.
    const imaging::Metadata meta = std::move(animation.meta);
    animation.meta = imaging::Metadata();
    for (size_t f = 0; f < animation.frames.size(); ++f) {
        imaging::Image& frame = animation.frames[f].image;
        frame.Meta() = meta;
        if (imaging::Status s = FinishPicture(source, each, frame, cancel, number); !s) {
            animation = imaging::Animation();
            return s;
        }
        if (run.params.m_format)
            imaging::FitColoursToFormat(frame, run.params.m_format->type);
        if (f == 0)
            animation.meta = std::move(frame.Meta());
        frame.Meta() = imaging::Metadata();
    }
    animation.width = animation.frames.front().image.Width();
    animation.height = animation.frames.front().image.Height();
    return imaging::Status::Ok();
}

}  // namespace

bool WritesAnimations(const PreparedRun& run)
{
    return run.params.m_format && HasFrames(run.params.m_format->type) && !run.params.m_firstFrame;
}

imaging::Status MakeAnimation(const std::string& source, const PreparedRun& run,
                              imaging::Animation& animation, const std::atomic<bool>* cancel,
                              size_t number)
{
    animation = imaging::Animation();
    std::vector<uint8_t> bytes;
    if (imaging::Status s = imaging::ReadPictureFile(source, bytes); !s)
        return s;
    return MakeFrames(bytes, source, run, animation, cancel, number);
}

bool StageAnimation(const std::string& source, const std::string& output, const PreparedRun& run,
                    const std::atomic<bool>* cancel, imaging::StagedFile& staged, size_t number,
                    imaging::Status& status)
{
    if (!WritesAnimations(run) || !HasFrames(TypeOfFile(source)))
        return false;
    std::vector<uint8_t> bytes;
    imaging::AnimationInfo info;
    if (!imaging::ReadPictureFile(source, bytes) ||
        !imaging::ProbeFrames(bytes.data(), bytes.size(), info) || info.frames < 2)
        return false;  // one picture, or a file the picture's own decoder judges
    imaging::Animation animation;
    status = MakeFrames(bytes, source, run, animation, cancel, number);
    if (!status)
        return true;
    bytes = std::vector<uint8_t>();
    const imaging::FormatRow& format = *run.params.m_format;
    if (format.fitsEncoder)
        if ((status = format.fitsEncoder(animation.width, animation.height)), !status)
            return true;
    imaging::EncodeOptions options = run.params.m_encode;
    options.cancel = cancel;
    status = imaging::StageFile(
        output, std::string(format.outputWord),
        [&](imaging::ByteWriter& out) {
            return imaging::EncodeFrames(animation, format.type, options, out);
        },
        cancel, staged);
    return true;
}
