// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files through LibRaw: the sensor data developed into an sRGB picture, or for a
// thumbnail the camera's own preview.
//
// The development: the camera's white balance as shot, its colour matrix into sRGB (the space
// our 8-bit pictures are in and every output format shows without a profile; a wider space
// would cost visible steps at 8 bits and a profile in every output for colours few scenes
// hold), sRGB's tone curve at the exposure that makes the picture as bright as the camera's
// own preview (LibRaw's automatic brightness, its brightest 1 % white, for a file without
// one), and clipped highlights blended towards white rather than left in the colours of the
// channels that did not clip (magenta skies). LibRaw works at 16 bits; the samples are
// rounded to 8 once, at the end. A picture of at most half the sensor's size is developed
// here from the mosaic's 2 x 2 tiles, without LibRaw's four-channel copy of the sensor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <libraw/libraw.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"
#include "imaging/raw_exif.h"
#include "imaging/raw_process.h"

// LibRaw's OpenMP team size, when the program has OpenMP (through LibRaw).
extern "C" int omp_get_max_threads() __attribute__((weak));

namespace imaging {

namespace {

// Cleared in the decoder program (LetRefusedRawMakersThrough), where a fault ends only itself.
bool g_refuseHasselblad = true;

// Whether the file names the maker Hasselblad anywhere (any letter case), as LibRaw looks for
// it. LibRaw 0.20, Debian 12's, overruns a buffer while it reads such a file's model name from
// hostile data (the fuzzer found it): those files are not handed to it.
bool NamesHasselblad(const uint8_t* data, size_t size)
{
    if (!g_refuseHasselblad)
        return false;
    static constexpr char kName[] = "hasselblad";
    constexpr size_t kLength = sizeof kName - 1;
    if (size < kLength)
        return false;
    const auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
    const auto namedAt = [&](size_t at) {
        for (size_t k = 0; k < kLength; ++k)
            if (lower(data[at + k]) != uint8_t(kName[k]))
                return false;
        return true;
    };
    // Blocks without an "ha" in any letter case (nearly all) are passed over in one sweep
    // each, which the compiler does many bytes at a time.
    constexpr size_t kBlock = 64;
    const size_t positions = size - kLength + 1;
    size_t start = 0;
    for (; start + kBlock <= positions; start += kBlock) {
        const uint8_t* block = data + start;
        unsigned maybe = 0;
        for (size_t i = 0; i < kBlock; ++i)
            maybe |= unsigned(uint8_t(block[i] | 0x20) == 'h') &
                     unsigned(uint8_t(block[i + 1] | 0x20) == 'a');
        if (maybe)
            for (size_t i = 0; i < kBlock; ++i)
                if (namedAt(start + i))
                    return true;
    }
    for (; start < positions; ++start)
        if (namedAt(start))
            return true;
    return false;
}

// What LibRaw reports while it works on one file, and the decode's options.
struct RawContext {
    LibraryMessages messages;
    const DecodeOptions* options = nullptr;
    bool dataError = false;
};

int OnProgress(void* data, LibRaw_progress, int, int)
{
    const auto* context = static_cast<RawContext*>(data);
    return context->options->IsCancelled() ? 1 : 0;
}

void OnDataError(void* data, const char*, const int offset)
{
    auto* context = static_cast<RawContext*>(data);
    context->dataError = true;
    if (offset < 0)
        context->messages.Keep("the data ends before the picture does");
    else
        context->messages.Keep(("damaged data at byte " + std::to_string(offset)).c_str());
}

void OnMemoryError(void* data, const char*, const char* where)
{
    static_cast<RawContext*>(data)->messages.Keep(
        (std::string("no memory for ") + (where ? where : "the picture")).c_str());
}

// The EXIF and TIFF Orientation of LibRaw's flip (bit 4: the sides swap, 2: upside down,
// 1: mirrored).
int OrientationOfFlip(int flip)
{
    static const int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

// The mean light of a picture in sRGB's tone curve, as linear luminance from 0 to 1: a grid of
// about 64 x 64 of its pixels, with `samples` of `colors` channels, each at most `top`.
template <typename Sample>
double MeanLight(const Sample* samples, uint32_t width, uint32_t height, int colors, double top)
{
    const auto linear = [top](double v) {
        const double c = v / top;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const uint32_t stepX = std::max(1u, width / 64), stepY = std::max(1u, height / 64);
    double sum = 0;
    size_t count = 0;
    for (uint32_t y = stepY / 2; y < height; y += stepY)
        for (uint32_t x = stepX / 2; x < width; x += stepX) {
            const Sample* px = samples + (size_t{y} * width + x) * colors;
            sum += colors == 3
                       ? 0.2126 * linear(px[0]) + 0.7152 * linear(px[1]) + 0.0722 * linear(px[2])
                       : linear(px[0]);
            ++count;
        }
    return count ? sum / count : 0;
}

Status Fail(int code, const std::string& what, const RawContext& context)
{
    ErrorCode ours = ErrorCode::Corrupt;
    switch (code) {
    case LIBRAW_FILE_UNSUPPORTED:
    case LIBRAW_NOT_IMPLEMENTED:
        ours = ErrorCode::Unsupported;
        break;
    case LIBRAW_UNSUFFICIENT_MEMORY:
        ours = ErrorCode::OutOfMemory;
        break;
    case LIBRAW_CANCELLED_BY_CALLBACK:
        return Status::Fail(ErrorCode::Cancelled, "raw: decoding given up");
    case LIBRAW_IO_ERROR:
        ours = ErrorCode::Truncated;
        break;
    case LIBRAW_TOO_BIG:
    case LIBRAW_MEMPOOL_OVERFLOW:
        ours = ErrorCode::TooLarge;
        break;
    default:
        break;
    }
    if (!context.messages.Empty())
        return LibraryFail("raw", ours, what, context.messages);
    LibraryMessages said;
    said.Keep(LowerFirst(libraw_strerror(code)).c_str());
    return LibraryFail("raw", ours, what, said);
}

// LibRaw, with what it found of the preview before it reads it.
class Decoder : public LibRaw {
public:
    // The colour of the filter over visible pixel (row, col): 0 red, 1 green, 2 blue.
    int FilterColour(int row, int col)
    {
        const int c = COLOR(row, col);
        return c == 3 ? 1 : c;
    }

    // Whether the preview LibRaw would read is a JPEG lying within the file's `size` bytes.
    bool PreviewIsJpeg(size_t size) const
    {
        const INT64 offset = libraw_internal_data.internal_data.toffset;
        const uint64_t length = imgdata.thumbnail.tlength;
        return write_thumb == &Decoder::jpeg_thumb && offset > 0 && length > 0 &&
               uint64_t(offset) <= size && length <= size - uint64_t(offset);
    }
};

// One file opened by LibRaw. The decoder's state is large: it lives on the heap.
class RawFile {
public:
    explicit RawFile(const DecodeOptions& opt) : m_raw(std::make_unique<Decoder>())
    {
        m_context.options = &opt;
        m_raw->set_progress_handler(OnProgress, &m_context);
        m_raw->set_dataerror_handler(OnDataError, &m_context);
        m_raw->set_memerror_handler(OnMemoryError, &m_context);
        libraw_output_params_t& p = m_raw->imgdata.params;
        // The sensor data and the picture made of it take about 16 bytes a pixel at most.
        const uint64_t megabytes = std::max<uint64_t>(16, (opt.maxPixels * 16) >> 20);
        p.max_raw_memory_mb = unsigned(std::min<uint64_t>(megabytes, 1u << 20));
        p.use_camera_wb = 1;
        p.use_camera_matrix = 1;
        p.output_color = 1;  // sRGB
        p.output_bps = 16;
        p.gamm[0] = 1 / 2.4;
        p.gamm[1] = 12.92;
        p.highlight = 2;  // blend
        p.user_qual = 3;  // AHD demosaicking
        p.user_flip = opt.applyOrientation ? -1 : 0;
    }

    Status Open(const uint8_t* data, size_t size)
    {
        m_data = data;
        m_size = size;
        if (size == 0)
            return Status::Fail(ErrorCode::Truncated, "raw: the file is empty");
        if (NamesHasselblad(data, size))
            return Status::Fail(ErrorCode::Unsupported,
                                "raw: Hasselblad files are not read (the raw library of this "
                                "system has a fault on their model names)");
        const int code = m_raw->open_buffer(const_cast<uint8_t*>(data), size);
        if (code != LIBRAW_SUCCESS)
            return Fail(code, "damaged, or not a raw file of a camera we know", m_context);
        if (!m_context.options->applyOrientation)
            m_raw->imgdata.sizes.flip = 0;
        const libraw_image_sizes_t& s = m_raw->imgdata.sizes;
        if (Status st = CheckDimensions("raw", s.width, s.height, m_context.options->maxPixels);
            !st)
            return st;
        return CheckDimensions("raw", s.raw_width, s.raw_height, m_context.options->maxPixels);
    }

    LibRaw& Raw() { return *m_raw; }
    RawContext& Context() { return m_context; }
    int Orientation() const { return OrientationOfFlip(m_raw->imgdata.sizes.flip); }

    // The size of the whole picture, upright.
    void UprightSize(uint32_t& width, uint32_t& height) const
    {
        const libraw_image_sizes_t& s = m_raw->imgdata.sizes;
        const bool swap = OrientationSwapsSides(Orientation());
        width = swap ? s.height : s.width;
        height = swap ? s.width : s.height;
    }

    // Whether a picture half the size of the whole still meets the options' box.
    bool HalfSizeServes() const
    {
        const DecodeOptions& opt = *m_context.options;
        uint32_t width = 0, height = 0;
        UprightSize(width, height);
        if (opt.wantedSize) {
            uint32_t needWidth = 0, needHeight = 0;
            opt.wantedSize(width, height, needWidth, needHeight);
            return needWidth != 0 && needHeight != 0 && width / 2 >= needWidth &&
                   height / 2 >= needHeight;
        }
        if (opt.minWidth == 0 || opt.minHeight == 0)
            return false;
        return width / 2 >= opt.minWidth || height / 2 >= opt.minHeight;
    }

    Status Develop(Image& out)
    {
        const bool half = HalfSizeServes();
        m_raw->imgdata.params.half_size = half ? 1 : 0;
        uint32_t fullWidth = 0, fullHeight = 0;
        UprightSize(fullWidth, fullHeight);
        const double previewLight = PreviewLight();
        m_context.dataError = false;  // a damaged preview does not make the sensor data so
        m_context.messages.Clear();
        if (half && IsPlainBayer()) {
            m_raw->imgdata.params.half_size = 0;
            const int unpacked = m_raw->unpack();
            if (m_context.dataError)
                return Fail(LIBRAW_DATA_ERROR, "the sensor data is damaged or cut short",
                            m_context);
            if (unpacked != LIBRAW_SUCCESS)
                return Fail(unpacked, "cannot read the sensor data", m_context);
            if (m_raw->imgdata.rawdata.raw_image) {
                if (Status s = DevelopHalf(out, previewLight); !s)
                    return s;
                out.SetSourceSize(fullWidth, fullHeight);
                return Status::Ok();
            }
            m_raw->imgdata.params.half_size = 1;
        }
        int code = m_raw->unpack();
        if (code == LIBRAW_SUCCESS && !m_context.dataError)
            code = m_raw->dcraw_process();
        if (m_context.dataError)
            return Fail(LIBRAW_DATA_ERROR, "the sensor data is damaged or cut short", m_context);
        if (code != LIBRAW_SUCCESS)
            return Fail(code, "cannot develop the sensor data", m_context);
        // The tone: as bright as the camera's own rendering when the file has one, else
        // LibRaw's automatic brightness.
        if (previewLight > 0)
            MatchLight(previewLight);
        int err = 0;
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> picture(
            m_raw->dcraw_make_mem_image(&err), LibRaw::dcraw_clear_mem);
        if (!picture)
            return Fail(err ? err : LIBRAW_UNSUFFICIENT_MEMORY, "cannot make the picture",
                        m_context);
        if (picture->type != LIBRAW_IMAGE_BITMAP || picture->bits != 16 ||
            (picture->colors != 3 && picture->colors != 1))
            return Status::Fail(ErrorCode::Unsupported,
                                "raw: the developed picture has " +
                                    std::to_string(picture->colors) + " colours of " +
                                    std::to_string(picture->bits) + " bits");
        const libraw_processed_image_t& p = *picture;
        m_raw->recycle();  // the sensor data: freed before the 8-bit copy is made
        if (Status s = out.Allocate(p.width, p.height, false, m_context.options->maxPixels); !s)
            return s;
        const auto* samples = reinterpret_cast<const uint16_t*>(p.data);
        for (uint32_t y = 0; y < p.height; ++y) {
            uint8_t* row = out.Row(y);
            const uint16_t* in = samples + size_t{y} * p.width * p.colors;
            if (p.colors == 3) {
                for (size_t i = 0; i < size_t{p.width} * 3; ++i)
                    row[i] = uint8_t((uint32_t{in[i]} * 255 + 32767) / 65535);
            } else {
                for (uint32_t x = 0; x < p.width; ++x)
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] =
                        uint8_t((uint32_t{in[x]} * 255 + 32767) / 65535);
            }
        }
        out.SetSourceSize(half ? fullWidth : p.width, half ? fullHeight : p.height);
        return Status::Ok();
    }

    // What the file says of the photograph, as an EXIF block: the file's own EXIF when it is
    // a TIFF structure, else one made from what LibRaw read of it.
    std::vector<uint8_t> Exif() const
    {
        if (IsTiffStructure()) {
            const uint32_t first = m_data[0] == 'M' ? LoadU32BE(m_data + 4) : LoadU32LE(m_data + 4);
            std::vector<uint8_t> own = ExifBlockOfTiff(m_data, m_size, first);
            if (!own.empty())
                return own;
        }
        return MakeExifBlock(m_facts);
    }

    // Keeps what LibRaw read of the photograph before its state is recycled.
    void NoteFacts()
    {
        const libraw_data_t& d = m_raw->imgdata;
        ShotFacts& f = m_facts;
        f.make = d.idata.make;
        f.model = d.idata.model;
        f.lens = d.lens.Lens;
        f.artist = d.other.artist;
        f.exposureSeconds = d.other.shutter;
        f.fNumber = d.other.aperture;
        f.focalLength = d.other.focal_len;
        f.iso = d.other.iso_speed > 0 ? uint32_t(std::lround(d.other.iso_speed)) : 0;
        if (d.other.timestamp > 0) {
            std::tm when{};
            const time_t stamp = d.other.timestamp;
            char text[32];
            if (localtime_r(&stamp, &when) &&
                std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &when))
                f.dateTime = text;
        }
        const libraw_gps_info_t& gps = d.other.parsed_gps;
        if (gps.gpsparsed && (gps.latref == 'N' || gps.latref == 'S') &&
            (gps.longref == 'E' || gps.longref == 'W')) {
            f.hasGps = true;
            for (int i = 0; i < 3; ++i) {
                f.latitude[i] = gps.latitude[i];
                f.longitude[i] = gps.longitude[i];
            }
            f.latitudeRef = gps.latref;
            f.longitudeRef = gps.longref;
            f.altitude = std::fabs(gps.altitude);
            f.altitudeBelow = gps.altref == 1;
        }
    }

    // A mosaic of one 2 x 2 Bayer tile with a red, a blue and green pixels, square pixels and
    // nothing LibRaw would have to turn or stretch: what DevelopHalf reads.
    bool IsPlainBayer()
    {
        const libraw_data_t& d = m_raw->imgdata;
        const unsigned filters = d.idata.filters;
        if (filters < 1000 || filters != (filters & 0xff) * 0x01010101u || d.idata.colors != 3 ||
            d.sizes.pixel_aspect != 1 || d.sizes.width < 2 || d.sizes.height < 2 ||
            m_raw->get_internal_data_pointer()->internal_output_params.fuji_width != 0)
            return false;
        int seen[3] = {0, 0, 0};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ++seen[m_raw->FilterColour(y, x)];
        return seen[0] == 1 && seen[1] == 2 && seen[2] == 1;
    }

    // The half-size development of a plain Bayer mosaic, without LibRaw's four-channel copy
    // of the whole sensor: each 2 x 2 tile becomes one pixel of its red, its greens' mean and
    // its blue, less the black level, balanced as shot, clipped where the sensor saturated
    // (so that clipped light is white), through the camera's matrix into linear sRGB, made as
    // bright as the camera's preview (or its brightest 1 % white, as LibRaw's automatic
    // brightness does), and rounded once through sRGB's curve. Stored rows are placed upright.
    Status DevelopHalf(Image& out, double previewLight)
    {
        const libraw_data_t& d = m_raw->imgdata;
        const libraw_image_sizes_t& size = d.sizes;
        const uint32_t width = size.width / 2, height = size.height / 2;
        const int orientation = m_context.options->applyOrientation ? Orientation() : 1;
        const bool swap = OrientationSwapsSides(orientation);
        if (Status s = out.Allocate(swap ? height : width, swap ? width : height, false,
                                    m_context.options->maxPixels);
            !s)
            return s;
        const ushort* raw = d.rawdata.raw_image;
        const size_t pitch = size.raw_pitch / 2;
        // The black level of each filter colour of the tile, and the white: the sensor's
        // own saturation when the data reaches near the nominal white, as LibRaw adjusts it.
        const libraw_colordata_t& c = d.color;
        double black[2][2];
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                black[y][x] = c.black + c.cblack[std::min(3, m_raw->COLOR(y, x))];
                if (c.cblack[4] > 0 && c.cblack[5] > 0 && c.cblack[4] * c.cblack[5] <= 4096)
                    black[y][x] += c.cblack[6 + (y % c.cblack[4]) * c.cblack[5] + x % c.cblack[5]];
            }
        ushort top = 0;
        for (int y = 0; y < size.height; ++y) {
            const ushort* row = &raw[size_t(y + size.top_margin) * pitch + size.left_margin];
            for (int x = 0; x < size.width; ++x)
                top = std::max(top, row[x]);
        }
        double white = c.maximum;
        if (top > 0.75 * c.maximum && top < c.maximum)
            white = top;
        // The as-shot balance, scaled so that the weakest channel is 1.
        double mul[3];
        const bool asShot = c.cam_mul[0] > 0 && c.cam_mul[1] > 0 && c.cam_mul[2] > 0;
        for (int k = 0; k < 3; ++k)
            mul[k] = asShot ? c.cam_mul[k] : c.pre_mul[k] > 0 ? c.pre_mul[k] : 1;
        const double least = std::min({mul[0], mul[1], mul[2]});
        for (double& m : mul)
            m /= least;
        // Per position in the tile: its black level and the factor that takes its sample to
        // balanced light (1 where the sensor saturates); then what the sample adds to each
        // channel of linear sRGB through the camera's matrix (the greens count half).
        float blackAt[4], factorAt[4], toRgb[3][4];
        for (int i = 0; i < 4; ++i) {
            const int colour = m_raw->FilterColour(i / 2, i % 2);
            blackAt[i] = float(black[i / 2][i % 2]);
            factorAt[i] = float(mul[colour] / (white - black[i / 2][i % 2]));
            const float weight = colour == 1 ? 0.5f : 1.0f;
            for (int k = 0; k < 3; ++k)
                toRgb[k][i] = float(c.rgb_cam[k][colour]) * weight;
        }
        // The linear sRGB of `count` tiles of tile row `ty` from tile `tx`, a channel each.
        const auto unit = [](float v) { return std::min(v > 0.0f ? v : 0.0f, 1.0f); };
        const auto tiles = [&](uint32_t tx, uint32_t ty, uint32_t count, float* __restrict red,
                               float* __restrict green, float* __restrict blue) {
            const ushort* __restrict upper =
                raw + size_t(2 * ty + size.top_margin) * pitch + 2 * tx + size.left_margin;
            const ushort* __restrict lower = upper + pitch;
            for (uint32_t i = 0; i < count; ++i) {
                const float s0 = unit((float(upper[2 * i]) - blackAt[0]) * factorAt[0]);
                const float s1 = unit((float(upper[2 * i + 1]) - blackAt[1]) * factorAt[1]);
                const float s2 = unit((float(lower[2 * i]) - blackAt[2]) * factorAt[2]);
                const float s3 = unit((float(lower[2 * i + 1]) - blackAt[3]) * factorAt[3]);
                red[i] =
                    unit(toRgb[0][0] * s0 + toRgb[0][1] * s1 + toRgb[0][2] * s2 + toRgb[0][3] * s3);
                green[i] =
                    unit(toRgb[1][0] * s0 + toRgb[1][1] * s1 + toRgb[1][2] * s2 + toRgb[1][3] * s3);
                blue[i] =
                    unit(toRgb[2][0] * s0 + toRgb[2][1] * s1 + toRgb[2][2] * s2 + toRgb[2][3] * s3);
            }
        };
        std::vector<float> light;  // a grid of about 64 x 64 tiles
        const uint32_t stepX = std::max(1u, width / 64), stepY = std::max(1u, height / 64);
        for (uint32_t ty = stepY / 2; ty < height; ty += stepY)
            for (uint32_t tx = stepX / 2; tx < width; tx += stepX) {
                float px[3];
                tiles(tx, ty, 1, &px[0], &px[1], &px[2]);
                light.insert(light.end(), px, px + 3);
            }
        const double gain = Gain(light, previewLight);
        std::vector<uint8_t> curve(65536);
        for (size_t i = 0; i < curve.size(); ++i) {
            const double v = double(i) / 65535;
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            curve[i] = uint8_t(std::lround(e * 255));
        }
        const float scale = float(gain * 65535);
        // Tile rows [first, end) into the picture; false when the work is given up.
        const auto develop = [&](uint32_t first, uint32_t end) {
            std::vector<uint8_t> rgb(size_t{width} * 3);
            std::vector<float> linear(size_t{width} * 3);
            float* const red = linear.data();
            float* const green = red + width;
            float* const blue = green + width;
            for (uint32_t ty = first; ty < end; ++ty) {
                if (m_context.options->IsCancelled())
                    return false;
                tiles(0, ty, width, red, green, blue);
                for (uint32_t tx = 0; tx < width; ++tx) {
                    rgb[3 * tx] = curve[int(std::min(red[tx] * scale + 0.5f, 65535.0f))];
                    rgb[3 * tx + 1] = curve[int(std::min(green[tx] * scale + 0.5f, 65535.0f))];
                    rgb[3 * tx + 2] = curve[int(std::min(blue[tx] * scale + 0.5f, 65535.0f))];
                }
                PlaceStoredRow(out, rgb.data(), nullptr, ty, width, height, orientation);
            }
            return true;
        };
        // In parts, side by side on the threads the decoder is given (LibRaw's team size), a
        // part not started on a thread of its own done here.
        const int team = omp_get_max_threads ? omp_get_max_threads() : 1;
        const uint32_t parts = std::clamp<uint32_t>(uint32_t(std::max(team, 1)), 1,
                                                    std::max<uint32_t>(1, height / 64));
        const uint32_t per = (height + parts - 1) / parts;
        std::vector<char> developed(parts, 0);
        std::vector<std::thread> others;
        uint32_t started = 1;
        try {
            for (; started < parts; ++started)
                others.emplace_back([&, started] {
                    developed[started] =
                        develop(started * per, std::min(height, (started + 1) * per));
                });
        } catch (const std::system_error&) {
        }
        developed[0] = develop(0, std::min(height, per));
        for (uint32_t part = started; part < parts; ++part)
            developed[part] = develop(part * per, std::min(height, (part + 1) * per));
        for (std::thread& t : others)
            t.join();
        if (std::find(developed.begin(), developed.end(), 0) != developed.end())
            return Status::Fail(ErrorCode::Cancelled, "raw: decoding given up");
        return Status::Ok();
    }

    // The factor on linear light that gives the preview's mean light, or, without one, that
    // makes the brightest 1 % of the samples white; `light` holds linear RGB samples.
    static double Gain(const std::vector<float>& light, double previewLight)
    {
        std::vector<double> lum, channel[3];
        for (size_t i = 0; i < light.size() / 3; ++i) {
            const float* px = &light[3 * i];
            lum.push_back(0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2]);
            for (int k = 0; k < 3; ++k)
                channel[k].push_back(px[k]);
        }
        if (lum.empty())
            return 1;
        if (previewLight > 0)
            if (const double k = BrightnessFor(lum, previewLight); k > 0)
                return k;
        double brightest = 0;
        for (std::vector<double>& values : channel) {
            const size_t at = values.size() - 1 - values.size() / 100;
            std::nth_element(values.begin(), values.begin() + long(at), values.end());
            brightest = std::max(brightest, values[at]);
        }
        return brightest > 1.0 / 16 ? 1 / brightest : 16;
    }

    // Sets the brightness at which the developed picture's mean light is `target`. Developed,
    // LibRaw's picture holds linear light in sRGB's primaries; without its automatic
    // brightness, a brightness k makes a sample v light min(1, k v). k is found on a grid of
    // samples, between 1/16 and 16.
    void MatchLight(double target)
    {
        const libraw_image_sizes_t& size = m_raw->imgdata.sizes;
        const auto* image = m_raw->imgdata.image;
        const int colors = m_raw->imgdata.idata.colors;
        if (!image || size.iwidth == 0 || size.iheight == 0)
            return;
        std::vector<double> light;
        const unsigned stepX = std::max(1, size.iwidth / 64),
                       stepY = std::max(1, size.iheight / 64);
        for (unsigned y = stepY / 2; y < size.iheight; y += stepY)
            for (unsigned x = stepX / 2; x < size.iwidth; x += stepX) {
                const ushort* px = image[size_t{y} * size.iwidth + x];
                light.push_back((colors >= 3 ? 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2]
                                             : double(px[0])) /
                                65536.0);
            }
        const double k = BrightnessFor(light, target);
        if (k == 0)
            return;  // out of reach: the automatic brightness stays
        m_raw->imgdata.params.no_auto_bright = 1;
        m_raw->imgdata.params.bright = float(k);
    }

    // The brightness k, between 1/16 and 16, at which samples of linear light (each made
    // min(1, k v)) have the mean light `target`; 0 when it lies out of that reach.
    static double BrightnessFor(const std::vector<double>& light, double target)
    {
        if (light.empty())
            return 0;
        const auto meanAt = [&](double k) {
            double sum = 0;
            for (double v : light)
                sum += std::min(1.0, k * v);
            return sum / double(light.size());
        };
        double low = 1.0 / 16, high = 16;
        if (meanAt(high) < target || meanAt(low) > target)
            return 0;
        for (int i = 0; i < 40; ++i) {
            const double mid = std::sqrt(low * high);
            (meanAt(mid) < target ? low : high) = mid;
        }
        return std::sqrt(low * high);
    }

    // The mean light of the camera's preview (see MeanLight), when the file has one of the
    // picture's shape; 0 otherwise.
    double PreviewLight()
    {
        DecodeOptions small = *m_context.options;
        small.minWidth = small.minHeight = 64;
        Image preview;
        if (!Preview(preview, small))
            return 0;
        uint32_t width = 0, height = 0;
        UprightSize(width, height);
        const double shape = double(preview.Width()) * height / (double(preview.Height()) * width);
        if (std::fabs(shape - 1) > 0.02)
            return 0;
        return MeanLight(preview.Pixels(), preview.Width(), preview.Height(), 3, 255.0);
    }

    // The camera's preview: a JPEG decoded at the size `opt` allows, or a bitmap, turned
    // upright. Unsupported when the file has none.
    Status Preview(Image& out) { return Preview(out, *m_context.options); }

    Status Preview(Image& out, const DecodeOptions& opt)
    {
        // Only a JPEG preview is taken from LibRaw, and only when it lies within the file:
        // its bitmap previews trust sizes that the file may contradict. A TIFF-based file's
        // bitmap preview is its first image, which our own TIFF decoder reads (and turns).
        if (!m_raw->PreviewIsJpeg(m_size)) {
            ByteReader tiff(m_data, m_size);
            if (!IsTiffStructure() || !DecodeTiff(tiff, opt, out))
                return Status::Fail(ErrorCode::Unsupported, "raw: the file has no preview we read");
            out.Meta() = Metadata();
            return Status::Ok();
        }
        int code = m_raw->unpack_thumb();
        if (code != LIBRAW_SUCCESS)
            return Fail(code, "the file has no preview we can read", m_context);
        const libraw_thumbnail_t& t = m_raw->imgdata.thumbnail;
        if (t.tformat != LIBRAW_THUMBNAIL_JPEG || !t.thumb)
            return Status::Fail(ErrorCode::Unsupported, "raw: the file has no preview we read");
        const int orientation = opt.applyOrientation ? Orientation() : 1;
        DecodeOptions jpeg = opt;
        jpeg.applyOrientation = false;
        if (OrientationSwapsSides(orientation))
            std::swap(jpeg.minWidth, jpeg.minHeight);
        ByteReader in(reinterpret_cast<const uint8_t*>(t.thumb), t.tlength);
        if (Status s = DecodeJpeg(in, jpeg, out); !s)
            return Status::Fail(s.Code(), "raw: the preview cannot be read (" + s.Message() + ")");
        out.Meta() = Metadata();
        return TurnUpright(orientation, out);
    }

    bool IsTiffStructure() const
    {
        return m_size >= 8 &&
               (std::memcmp(m_data, "II*\0", 4) == 0 || std::memcmp(m_data, "MM\0*", 4) == 0);
    }

private:
    std::unique_ptr<Decoder> m_raw;
    RawContext m_context;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    ShotFacts m_facts;
};

}  // namespace

void LetRefusedRawMakersThrough()
{
    g_refuseHasselblad = false;
}

Status DecodeRawHere(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    const uint8_t* data = in.Data() + in.Position();
    const size_t size = in.Remaining();
    RawFile file(opt);
    Status s = file.Open(data, size);
    if (s) {
        file.NoteFacts();
        s = file.Develop(out);
    }
    if (s) {
        out.Meta().exif = file.Exif();
        return s;
    }
    if (s.Code() != ErrorCode::Unsupported)
        return s;
    // Some files hold only the camera's rendering: that is the picture then, the preview
    // LibRaw finds, or a TIFF-based file's first image.
    Image preview;
    RawFile again(opt);
    if (!again.Open(data, size) || !again.Preview(preview)) {
        ByteReader tiff(data, size);
        const bool isTiff =
            size >= 8 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
        if (!isTiff || !DecodeTiff(tiff, opt, preview))
            return s;
    }
    out = std::move(preview);
    out.Meta().note = "raw: the file holds no sensor data we can read; its preview is shown";
    return Status::Ok();
}

Status DecodeRawThumbnailHere(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    RawFile file(opt);
    if (Status s = file.Open(in.Data() + in.Position(), in.Remaining()); !s)
        return s;
    uint32_t width = 0, height = 0;
    file.UprightSize(width, height);
    Image preview;
    if (file.Preview(preview)) {
        // The preview serves when it reaches the box and has the picture's shape within a
        // pixel (not one padded with bars for another shape).
        const uint32_t pw = preview.Width(), ph = preview.Height();
        const bool reaches = pw >= opt.minWidth || ph >= opt.minHeight;
        const double expected = double(pw) * height / width;
        if (reaches && std::fabs(expected - ph) <= 1.0 + ph * 0.01) {
            out = std::move(preview);
            out.SetSourceSize(width, height);
            return Status::Ok();
        }
    }
    RawFile whole(opt);
    if (Status s = whole.Open(in.Data() + in.Position(), in.Remaining()); !s)
        return s;
    return whole.Develop(out);
}

}  // namespace imaging
