// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF and AVIF through libheif: the primary image (or, for a thumbnail, the file's own
// thumbnail item when it is big enough) with its rotation and mirroring applied, alpha kept, deep
// samples rounded to 8 bits, its colour profile, EXIF and XMP; AVIF written with libheif's AV1
// encoder, with the picture's profile, EXIF and XMP.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <libheif/heif.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/heif_canvas.h"

namespace imaging {

namespace {

// Chosen by measurement on two photographs (2112 x 1584 and 1280 x 1918, aom 3.6): our JPEG at
// quality 90 measured 43.0 and 42.9 dB PSNR; AVIF quality 80 gave 41.2 and 41.6 dB in 38% and
// 41% of the JPEG's bytes (quality 70: 40.0 and 40.5 dB, visibly softer in fine texture).
// Speed 8 took 40 to 55% of the time of speed 6 (the default) for files 3 to 6% larger.
constexpr int kAvifQuality = 80;
constexpr int kAvifSpeed = 8;
// The AV1 encoder's speeds (9 fastest, 0 smallest) for our efforts 1 to 9: nine steps for ten
// speeds, so one between the two ends, speed 1, is left out.
constexpr int kSpeedOfEffort[9] = {9, 8, 7, 6, 5, 4, 3, 2, 0};

// AV1 stores a frame's sides in 16 bits (less one): 65536 at most. libheif's conversion to the
// encoder's planes fails with a message about colours for anything larger.
constexpr uint32_t kMaxAvifSide = 65536;

struct ContextCloser {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleCloser {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageCloser {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsCloser {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct EncoderCloser {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextCloser>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleCloser>;
using HeifImagePtr = std::unique_ptr<heif_image, ImageCloser>;

ErrorCode CodeOf(const heif_error& e)
{
    switch (e.code) {
    case heif_error_Memory_allocation_error:
        return ErrorCode::OutOfMemory;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return ErrorCode::Unsupported;
    case heif_error_Decoder_plugin_error:
    case heif_error_Encoder_plugin_error:
    case heif_error_Plugin_loading_error:
        return ErrorCode::Library;
    default:
        break;
    }
    if (e.subcode == heif_suberror_Security_limit_exceeded)
        return ErrorCode::TooLarge;
    if (e.subcode == heif_suberror_End_of_data)
        return ErrorCode::Truncated;
    return ErrorCode::Corrupt;
}

Status HeifFail(const char* format, const std::string& what, const heif_error& e)
{
    LibraryMessages messages;
    messages.Keep(e.message);
    return LibraryFail(format, CodeOf(e), what, messages);
}

// The handle to decode for `opt`: the primary image, or its smallest thumbnail that still
// covers the box a reduced decode may shrink to (at least as wide or as high).
HandlePtr PickHandle(heif_image_handle* primary, const DecodeOptions& opt)
{
    if (opt.minWidth == 0 || opt.minHeight == 0)
        return nullptr;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return nullptr;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    HandlePtr best;
    for (heif_item_id id : ids) {
        heif_image_handle* thumb = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &thumb).code != heif_error_Ok || !thumb)
            continue;
        HandlePtr candidate(thumb);
        const int w = heif_image_handle_get_width(thumb);
        const int h = heif_image_handle_get_height(thumb);
        if (w <= 0 || h <= 0 || (uint32_t(w) < opt.minWidth && uint32_t(h) < opt.minHeight))
            continue;
        if (!best || w < heif_image_handle_get_width(best.get()))
            best = std::move(candidate);
    }
    return best;
}

struct NclxCloser {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

// The colour profile of the primary image: an embedded ICC profile as it is; for a description
// by code points (nclx), a profile made from its primaries when they are not sRGB's and its
// transfer is one a plain curve describes (sRGB's, BT.709's, a gamma, linear light). HDR
// transfers (PQ, HLG) get none: the picture is then shown as sRGB.
std::vector<uint8_t> ReadProfile(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > kMaxProfileBytes)
            return {};
        std::vector<uint8_t> profile(size);
        if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
            return {};
        return profile;
    }
    heif_color_profile_nclx* nclxRaw = nullptr;
    const heif_error got = heif_image_handle_get_nclx_color_profile(handle, &nclxRaw);
    // libheif hands over the description even when it refuses its code points.
    const std::unique_ptr<heif_color_profile_nclx, NclxCloser> nclx(nclxRaw);
    if (got.code != heif_error_Ok || !nclx)
        return {};
    if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx->color_primaries == heif_color_primaries_unspecified)
        return {};
    const Chromaticities c{nclx->color_primary_white_x, nclx->color_primary_white_y,
                           nclx->color_primary_red_x,   nclx->color_primary_red_y,
                           nclx->color_primary_green_x, nclx->color_primary_green_y,
                           nclx->color_primary_blue_x,  nclx->color_primary_blue_y};
    switch (nclx->transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
    case heif_transfer_characteristic_unspecified:
        return MakeRgbProfileWithSrgbCurve(c);
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        return MakeRgbProfile(c, 1 / 2.2);
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        return MakeRgbProfile(c, 1 / 2.8);
    case heif_transfer_characteristic_linear:
        return MakeRgbProfile(c, 1.0);
    default:
        return {};
    }
}

// The first EXIF item and the first XMP item of the primary image. Damaged or oversized items
// are left out; the picture does not depend on them.
void ReadMetadata(const heif_image_handle* handle, size_t fileSize, Metadata& meta)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (count <= 0)
        return;
    std::vector<heif_item_id> ids(size_t(std::min(count, 64)));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(),
                                                                        int(ids.size()));
    for (int i = 0; i < listed && i < int(ids.size()); ++i) {
        const char* type = heif_image_handle_get_metadata_type(handle, ids[size_t(i)]);
        const char* contentType =
            heif_image_handle_get_metadata_content_type(handle, ids[size_t(i)]);
        const bool exif = type && std::strcmp(type, "Exif") == 0 && meta.exif.empty();
        const bool xmp = type && std::strcmp(type, "mime") == 0 && contentType &&
                         std::strcmp(contentType, "application/rdf+xml") == 0 && meta.xmp.empty();
        if (!exif && !xmp)
            continue;
        // An item cannot hold more than the file; the caps keep what we carry on sane (an EXIF
        // item has 4 bytes of count before the block, and some writers put "Exif\0\0" first).
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[size_t(i)]);
        if (size == 0 || size > fileSize || size > (exif ? kMaxExifBytes + 10 : kMaxXmpBytes))
            continue;
        std::vector<uint8_t> bytes(size);
        if (heif_image_handle_get_metadata(handle, ids[size_t(i)], bytes.data()).code !=
            heif_error_Ok)
            continue;
        if (exif)
            meta.exif = TakeOffsetExifBlock(bytes.data(), bytes.size());
        else
            meta.xmp = std::move(bytes);
    }
}

// A sample of `bits` bits brought to 8, rounded to the nearest.
inline uint8_t ToEightBits(uint32_t v, uint32_t top)
{
    return uint8_t((std::min(v, top) * 255 + top / 2) / top);
}

// Copies the decoded interleaved plane into `out` (already allocated at its size).
void StorePlane(const heif_image* image, bool withAlpha, bool deep, Image& out)
{
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const uint32_t channels = withAlpha ? 4 : 3;
    const uint32_t bits =
        deep ? uint32_t(heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved)) : 8;
    const uint32_t top = (1u << std::clamp(bits, 1u, 16u)) - 1;
    for (uint32_t y = 0; y < out.Height(); ++y) {
        const uint8_t* src = plane + size_t(y) * size_t(stride);
        uint8_t* rgb = out.Row(y);
        uint8_t* alpha = withAlpha ? out.AlphaRow(y) : nullptr;
        for (uint32_t x = 0; x < out.Width(); ++x) {
            uint8_t sample[4];
            for (uint32_t c = 0; c < channels; ++c) {
                const size_t at = size_t(x) * channels + c;
                sample[c] = deep ? ToEightBits(LoadU16LE(src + at * 2), top) : src[at];
            }
            std::memcpy(rgb + size_t(x) * 3, sample, 3);
            if (alpha)
                alpha[x] = sample[3];
        }
    }
}

Status DecodeLibheif(const char* format, ByteReader& in, const DecodeOptions& opt, Image& out)
{
    if (in.Remaining() == 0)
        return Status::Fail(ErrorCode::Truncated, std::string(format) + ": the file is empty");
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, std::string(format) + ": decoding given up");
    // Every size the file claims is checked before libheif reads it: libheif 1.15 would
    // allocate a grid's or an overlay's canvas as its data says.
    if (Status s =
            CheckHeifCanvases(format, in.Data() + in.Position(), in.Remaining(), opt.maxPixels);
        !s)
        return s;
    ContextPtr context(heif_context_alloc());
    if (!context)
        return Status::Fail(ErrorCode::OutOfMemory,
                            std::string(format) + ": cannot start the decoder");
    // libheif's own cap on a side, as tight as our pixel cap allows (a picture one pixel high
    // may be that wide); 1.15 has no cap on pixels or memory, which CheckHeifCanvases stands
    // for. Tiles are decoded on this thread: callers already spread their files over every core.
    heif_context_set_maximum_image_size_limit(
        context.get(), int(std::min<uint64_t>({kMaxSide, opt.maxPixels, 1u << 30})));
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error e = heif_context_read_from_memory_without_copy(
        context.get(), in.Data() + in.Position(), in.Remaining(), nullptr);
    if (e.code != heif_error_Ok)
        return HeifFail(format, "cannot read the file's structure", e);
    heif_image_handle* primaryRaw = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &primaryRaw);
    if (e.code != heif_error_Ok)
        return HeifFail(format, "no primary image", e);
    HandlePtr primary(primaryRaw);
    const int width = heif_image_handle_get_width(primaryRaw);
    const int height = heif_image_handle_get_height(primaryRaw);
    if (width < 0 || height < 0)
        return Status::Fail(ErrorCode::Corrupt, std::string(format) + ": negative image size");
    if (Status s = CheckDimensions(format, uint64_t(width), uint64_t(height), opt.maxPixels); !s)
        return s;

    Metadata meta;
    meta.iccProfile = ReadProfile(primaryRaw);
    ReadMetadata(primaryRaw, in.Remaining(), meta);

    HandlePtr thumbnail = PickHandle(primaryRaw, opt);
    heif_image_handle* chosen = thumbnail ? thumbnail.get() : primaryRaw;
    const bool withAlpha = heif_image_handle_has_alpha_channel(chosen) != 0;
    const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(chosen);
    const bool deep = lumaBits > 8;
    const heif_chroma chroma =
        deep ? (withAlpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsCloser> options(heif_decoding_options_alloc());
    if (!options)
        return Status::Fail(ErrorCode::OutOfMemory,
                            std::string(format) + ": cannot start the decoder");
    // irot and imir are the format's orientation: applied like EXIF orientation elsewhere.
    options->ignore_transformations = opt.applyOrientation ? 0 : 1;
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, std::string(format) + ": decoding given up");
    heif_image* decodedRaw = nullptr;
    e = heif_decode_image(chosen, &decodedRaw, heif_colorspace_RGB, chroma, options.get());
    HeifImagePtr decoded(decodedRaw);
    if (e.code != heif_error_Ok || !decodedRaw)
        return HeifFail(format, "cannot decode the image", e);
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, std::string(format) + ": decoding given up");
    const int outWidth = heif_image_get_width(decodedRaw, heif_channel_interleaved);
    const int outHeight = heif_image_get_height(decodedRaw, heif_channel_interleaved);
    int stride = 0;
    if (outWidth <= 0 || outHeight <= 0 ||
        !heif_image_get_plane_readonly(decodedRaw, heif_channel_interleaved, &stride) ||
        uint64_t(stride) < uint64_t(outWidth) * (withAlpha ? 4 : 3) * (deep ? 2 : 1) ||
        (!thumbnail && !(outWidth == width && outHeight == height) &&
         !(outWidth == height && outHeight == width)))
        return Status::Fail(ErrorCode::Library,
                            std::string(format) + ": the decoder gave an unexpected layout");
    if (Status s = out.Allocate(uint32_t(outWidth), uint32_t(outHeight), withAlpha, opt.maxPixels);
        !s)
        return s;
    StorePlane(decodedRaw, withAlpha, deep, out);
    // A thumbnail item still lays out like the full picture.
    out.SetSourceSize(uint32_t(width), uint32_t(height));
    out.Meta() = std::move(meta);
    return Status::Ok();
}

heif_error WriteHeifData(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* out = static_cast<ByteWriter*>(userdata);
    if (WriteFromLibrary(*out, data, size))
        return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
            "the output refused the data"};
}

// One AV1 encode. aom offers no way to stop it and takes tens of seconds for a large picture,
// so a stoppable encode runs on a thread of its own that the caller may leave behind: the job
// owns everything that thread touches and is freed by whichever of the two ends last.
struct AvifJob {
    ContextPtr context;
    std::unique_ptr<heif_encoder, EncoderCloser> encoder;
    HeifImagePtr picture;
    HandlePtr handle;
    heif_error result{heif_error_Ok, heif_suberror_Unspecified, ""};
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;

    void Encode()
    {
        heif_image_handle* made = nullptr;
        const heif_error e =
            heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &made);
        std::lock_guard<std::mutex> hold(lock);
        handle.reset(made);
        result = e;
        done = true;
        finished.notify_all();
    }
};

// How often a waiting caller looks at its stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

// Encodes, on this thread when nothing can stop it; otherwise waits for the encoding thread
// and gives it up (Cancelled) once the stop flag is raised.
Status RunAvifJob(const std::shared_ptr<AvifJob>& job, const EncodeOptions& opt)
{
    if (!opt.cancel) {
        job->Encode();
        return Status::Ok();
    }
    std::thread worker;
    try {
        worker = std::thread([job] { job->Encode(); });
    } catch (const std::system_error&) {
        job->Encode();  // no thread to be had: an encode that cannot be stopped still works
        return Status::Ok();
    }
    std::unique_lock<std::mutex> hold(job->lock);
    while (!job->done) {
        if (opt.IsCancelled()) {
            hold.unlock();
            worker.detach();
            return Status::Fail(ErrorCode::Cancelled, "avif: encoding given up");
        }
        job->finished.wait_for(hold, kStopPoll);
    }
    hold.unlock();
    worker.join();
    return Status::Ok();
}

Status EncodeAvifUnguarded(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "avif: no picture to write");
    if (Status s = CheckAvifSize(image.Width(), image.Height()); !s)
        return s;
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "avif: encoding given up");
    const auto job = std::make_shared<AvifJob>();
    job->context.reset(heif_context_alloc());
    if (!job->context)
        return Status::Fail(ErrorCode::OutOfMemory, "avif: cannot start the encoder");
    heif_context* context = job->context.get();
    heif_encoder* encoderRaw = nullptr;
    heif_error e = heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoderRaw);
    if (e.code != heif_error_Ok || !encoderRaw)
        return HeifFail("avif", "no AV1 encoder", e);
    job->encoder.reset(encoderRaw);
    const int speed =
        opt.effort < 0 ? kAvifSpeed : kSpeedOfEffort[std::clamp(opt.effort, 1, 9) - 1];
    e = heif_encoder_set_parameter_integer(encoderRaw, "speed", speed);
    if (e.code == heif_error_Ok && opt.lossless) {
        // Exact pixels need the AV1 coder's lossless mode, the chroma at full resolution and the
        // samples kept as RGB (the identity matrix) rather than turned into YCbCr and back.
        e = heif_encoder_set_lossless(encoderRaw, 1);
        if (e.code == heif_error_Ok)
            e = heif_encoder_set_parameter_string(encoderRaw, "chroma", "444");
    } else if (e.code == heif_error_Ok) {
        e = heif_encoder_set_lossy_quality(
            encoderRaw, opt.quality < 0 ? kAvifQuality : std::clamp(opt.quality, 1, 100));
    }
    if (e.code != heif_error_Ok)
        return HeifFail("avif", "the encoder refused its settings", e);

    const bool withAlpha = image.HasAlpha();
    heif_image* pictureRaw = nullptr;
    e = heif_image_create(int(image.Width()), int(image.Height()), heif_colorspace_RGB,
                          withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          &pictureRaw);
    if (e.code != heif_error_Ok)
        return HeifFail("avif", "cannot hold the picture", e);
    job->picture.reset(pictureRaw);
    e = heif_image_add_plane(pictureRaw, heif_channel_interleaved, int(image.Width()),
                             int(image.Height()), 8);
    if (e.code != heif_error_Ok)
        return HeifFail("avif", "cannot hold the picture", e);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(pictureRaw, heif_channel_interleaved, &stride);
    for (uint32_t y = 0; y < image.Height(); ++y) {
        uint8_t* dst = plane + size_t(y) * size_t(stride);
        if (!withAlpha) {
            std::memcpy(dst, image.Row(y), image.RowBytes());
            continue;
        }
        const uint8_t* rgb = image.Row(y);
        const uint8_t* alpha = image.AlphaRow(y);
        for (uint32_t x = 0; x < image.Width(); ++x) {
            std::memcpy(dst + size_t(x) * 4, rgb + size_t(x) * 3, 3);
            dst[size_t(x) * 4 + 3] = alpha[x];
        }
    }
    const Metadata& meta = image.Meta();
    if (!meta.iccProfile.empty() && meta.iccProfile.size() <= kMaxProfileBytes) {
        e = heif_image_set_raw_color_profile(pictureRaw, "prof", meta.iccProfile.data(),
                                             meta.iccProfile.size());
        if (e.code != heif_error_Ok)
            return HeifFail("avif", "cannot attach the colour profile", e);
    }
    if (opt.lossless) {
        // The colours that libheif converts the samples to before the encoder sees them.
        heif_color_profile_nclx colours{};
        colours.version = 1;
        colours.color_primaries = heif_color_primaries_ITU_R_BT_709_5;  // sRGB's
        colours.transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        colours.matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
        colours.full_range_flag = 1;
        e = heif_image_set_nclx_color_profile(pictureRaw, &colours);
        if (e.code != heif_error_Ok)
            return HeifFail("avif", "cannot set the picture's colours", e);
    }
    if (Status s = RunAvifJob(job, opt); !s)
        return s;
    heif_image_handle* handleRaw = job->handle.get();
    if (job->result.code != heif_error_Ok || !handleRaw)
        return HeifFail("avif", "cannot encode the picture", job->result);
    // libheif finds the TIFF header and puts the count of bytes before it in front of the
    // block; a block that does not start with one is not an EXIF block of ours.
    const bool exifIsTiff = meta.exif.size() >= 8 && meta.exif.size() <= kMaxExifBytes &&
                            (std::memcmp(meta.exif.data(), "II*\0", 4) == 0 ||
                             std::memcmp(meta.exif.data(), "MM\0*", 4) == 0);
    if (exifIsTiff) {
        e = heif_context_add_exif_metadata(context, handleRaw, meta.exif.data(),
                                           int(meta.exif.size()));
        if (e.code != heif_error_Ok)
            return HeifFail("avif", "cannot add the EXIF block", e);
    }
    if (!meta.xmp.empty() && meta.xmp.size() <= kMaxXmpBytes) {
        e = heif_context_add_XMP_metadata(context, handleRaw, meta.xmp.data(),
                                          int(meta.xmp.size()));
        if (e.code != heif_error_Ok)
            return HeifFail("avif", "cannot add the XMP packet", e);
    }
    heif_writer writer{1, WriteHeifData};
    e = heif_context_write(context, &writer, &out);
    if (e.code != heif_error_Ok) {
        if (e.subcode == heif_suberror_Cannot_write_output_data)
            return Status::Fail(ErrorCode::Io,
                                "avif: cannot write the file" + WriteFailureText(out));
        return HeifFail("avif", "cannot write the file", e);
    }
    return Status::Ok();
}

}  // namespace

Status DecodeHeif(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("heif", out, [&] { return DecodeLibheif("heif", in, opt, out); });
}

Status DecodeAvif(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("avif", out, [&] { return DecodeLibheif("avif", in, opt, out); });
}

Status CheckAvifSize(uint32_t width, uint32_t height)
{
    return CheckSides("avif", width, height, kMaxAvifSide, "the AV1 format's");
}

Status EncodeAvif(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("avif", [&] { return EncodeAvifUnguarded(image, opt, out); });
}

}  // namespace imaging
