// SPDX-License-Identifier: GPL-3.0-or-later
// Animations through the conversion: decoded frame by frame, each made as a picture, encoded.
#include "core/convert/animation_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace {

// The type of the file by its first bytes; None when it cannot be read.
imaging::ImageType TypeOfFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return imaging::ImageType::None;
    struct stat st {};
    uint8_t head[16];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got > 0 ? imaging::DetectType(head, size_t(got)) : imaging::ImageType::None;
}

bool HasFrames(imaging::ImageType type)
{
    return type == imaging::ImageType::Gif || type == imaging::ImageType::Webp;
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
    for (imaging::AnimationFrame& frame : animation.frames) {
        if (imaging::Status s = FinishPicture(source, run, frame.image, cancel, number); !s) {
            animation = imaging::Animation();
            return s;
        }
        if (run.params.m_format)
            imaging::FitColoursToFormat(frame.image, run.params.m_format->type);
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
