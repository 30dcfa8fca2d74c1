// SPDX-License-Identifier: GPL-3.0-or-later
// Bicubic resampling of an Image or of a band source: separable fixed-point filters applied
// one output row at a time, so the only memory beyond the new picture is a row (or a small ring
// of rows) and the two coefficient tables; a band source's rows pass through a ring as tall as
// the filter reaches.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/band.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"
#include "imaging/image.h"
#include "imaging/resample_kernels.h"

namespace imaging {
namespace {

using resample::AxisFilter;
using resample::kRowFractionBits;
using resample::kWeightBits;
using resample::kWeightOne;

constexpr int32_t kHalfWeight = 1 << (kWeightBits - 1);

uint8_t ClampByte(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Keys' cubic convolution kernel with a = -0.5: it passes through the samples, reproduces
// linear ramps exactly and is what "bicubic" means in most imaging software.
double Cubic(double t)
{
    constexpr double a = -0.5;
    t = std::fabs(t);
    if (t < 1)
        return ((a + 2) * t - (a + 3)) * t * t + 1;
    if (t < 2)
        return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
    return 0;
}

// Fills the filter that maps srcSize samples onto dstSize. Samples are centred
// ((i + 0.5) * scale - 0.5); when shrinking, the kernel is widened by the scale so each
// output sample averages the whole span it covers; taps beyond either end land on the end
// sample (edge repetition). Throws std::bad_alloc.
void BuildAxisFilter(uint32_t srcSize, uint32_t dstSize, AxisFilter& f)
{
    const double scale = double(srcSize) / dstSize;
    const double widen = std::max(scale, 1.0);
    const double support = 2 * widen;
    // The taps lie inside the support, at most 2 * support + 1 of them (one more for the
    // rounding of its ends), and folding at the edges keeps them within the source; then
    // room for the zero weight that pads an entry to an even count.
    const uint64_t maxTaps = std::min<uint64_t>(uint64_t(2 * support) + 2, srcSize);
    f.stride = uint32_t((maxTaps + 2) & ~uint64_t{1});
    f.first.assign(dstSize, 0);
    f.count.assign(dstSize, 0);
    f.weights.assign(size_t{dstSize} * f.stride, 0);
    std::vector<double> folded(f.stride);

    const int64_t last = int64_t{srcSize} - 1;
    for (uint32_t i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int64_t from = int64_t(std::ceil(centre - support));
        const int64_t to = int64_t(std::floor(centre + support));
        const int64_t lo = std::clamp<int64_t>(from, 0, last);
        const int64_t hi = std::clamp<int64_t>(to, 0, last);
        std::fill(folded.begin(), folded.end(), 0.0);
        double sum = 0;
        for (int64_t j = from; j <= to; ++j) {
            const double w = Cubic((double(j) - centre) / widen);
            folded[size_t(std::clamp(j, lo, hi) - lo)] += w;
            sum += w;
        }
        size_t begin = 0;
        size_t end = size_t(hi - lo + 1);
        assert(end < f.stride);
        if (!(sum > 1e-9)) {
            // Cannot happen with this kernel; fall back to the nearest sample.
            std::fill(folded.begin(), folded.end(), 0.0);
            folded[size_t(std::clamp<int64_t>(std::llround(centre), lo, hi) - lo)] = 1;
            sum = 1;
        }
        // Cumulative rounding: the weights add up to exactly kWeightOne and each stays
        // within one unit of its true value, even when there are thousands of them.
        int16_t* out = f.weights.data() + size_t{i} * f.stride;
        double running = 0;
        int64_t done = 0;
        for (size_t k = begin; k < end; ++k) {
            running += folded[k] / sum;
            const int64_t upTo = k + 1 == end ? kWeightOne : std::llround(running * kWeightOne);
            out[k] = int16_t(upTo - done);
            done = upTo;
        }
        while (begin + 1 < end && out[begin] == 0)
            ++begin;
        while (end > begin + 1 && out[end - 1] == 0)
            --end;
        if (begin > 0) {
            std::memmove(out, out + begin, (end - begin) * sizeof(int16_t));
            std::fill(out + (end - begin), out + f.stride, int16_t{0});
        }
        f.first[i] = uint32_t(lo + int64_t(begin));
        f.count[i] = uint32_t((end - begin + 1) & ~size_t{1});
    }
    resample::MarkHalving(f);
}

// Where the kernels find their source rows: a whole picture, or a ring filled from a band
// source. A row asked for stays readable while the kernel works on the output row that asked.
class RowFeed {
public:
    virtual ~RowFeed() = default;
    virtual const uint8_t* Row(uint32_t y) = 0;
    virtual const uint8_t* AlphaRow(uint32_t y) = 0;
};

class ImageFeed final : public RowFeed {
public:
    explicit ImageFeed(const Image& image) : m_image(image) {}
    const uint8_t* Row(uint32_t y) override { return m_image.Row(y); }
    const uint8_t* AlphaRow(uint32_t y) override { return m_image.AlphaRow(y); }

private:
    const Image& m_image;
};

// A failure of the band source under a kernel, carried out of it.
struct FeedFailure {
    Status status;
};

// Each kernel makes output row y from the source rows it needs; the rows are asked for in
// order (each output row's window starts at or after the previous one's, give or take the
// trimmed zero weights that BandReach allows for).

// Opaque colour, vertical pass first: each output row sums the source rows it needs into one
// row of samples, which the horizontal pass turns into the output row.
class ColumnsFirst {
public:
    ColumnsFirst(RowFeed& src, uint32_t srcWidth, uint32_t srcHeight, const AxisFilter& fx,
                 const AxisFilter& fy, uint32_t width)
        : m_src(src), m_srcHeight(srcHeight), m_srcBytes(size_t{srcWidth} * 3), m_fx(fx), m_fy(fy),
          m_width(width), m_row(m_srcBytes + 8 + 6, 0), m_rows(fy.stride)
    {
        // 8 samples of slack for the horizontal pass's wide loads past the last pixel.
    }
    void Make(uint32_t y, uint8_t* out, uint8_t*)
    {
        const uint32_t first = m_fy.first[y];
        const uint32_t count = m_fy.count[y];
        for (uint32_t k = 0; k < count; ++k)
            m_rows[k] = m_src.Row(std::min(first + k, m_srcHeight - 1));  // padding weighs 0
        resample::FilterColumns(m_set, m_rows.data(), m_fy.Weights(y), count, m_srcBytes,
                                m_row.data());
        resample::FilterRowToBytes(m_set, m_row.data(), m_fx, m_width, out, m_spare);
    }

private:
    RowFeed& m_src;
    uint32_t m_srcHeight;
    size_t m_srcBytes;
    const AxisFilter& m_fx;
    const AxisFilter& m_fy;
    uint32_t m_width;
    std::vector<int16_t> m_row;
    std::vector<const uint8_t*> m_rows;
    std::vector<int16_t> m_spare;
    resample::VectorSet m_set = resample::WidestVectorSet();
};

// Opaque colour, horizontal pass first: each source row is filtered once into a ring of rows as
// wide as the output, and each output row sums the ones it needs. Cheaper than the vertical
// pass first where the width shrinks much more than the height.
class RowsFirst {
public:
    RowsFirst(RowFeed& src, uint32_t srcWidth, uint32_t srcHeight, const AxisFilter& fx,
              const AxisFilter& fy, uint32_t width)
        : m_src(src), m_srcHeight(srcHeight), m_srcBytes(size_t{srcWidth} * 3), m_fx(fx), m_fy(fy),
          m_width(width), m_dstSamples(size_t{width} * 3), m_ringRows(fy.stride),
          m_source(m_srcBytes + 8 + 6, 0), m_ring(size_t{m_ringRows} * m_dstSamples),
          m_held(m_ringRows, -1), m_rows(fy.stride)
    {
    }
    void Make(uint32_t y, uint8_t* out, uint8_t*)
    {
        const uint32_t count = m_fy.count[y];
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t sy = std::min(m_fy.first[y] + k, m_srcHeight - 1);
            int16_t* slot = m_ring.data() + size_t{sy % m_ringRows} * m_dstSamples;
            if (m_held[sy % m_ringRows] != sy) {
                const uint8_t* in = m_src.Row(sy);
                for (size_t x = 0; x < m_srcBytes; ++x)
                    m_source[x] = int16_t(in[x] << kRowFractionBits);
                resample::FilterRowToSamples(m_set, m_source.data(), m_fx, m_width, slot);
                m_held[sy % m_ringRows] = sy;
            }
            m_rows[k] = slot;
        }
        resample::FilterColumns16(m_set, m_rows.data(), m_fy.Weights(y), count, m_dstSamples, out);
    }

private:
    RowFeed& m_src;
    uint32_t m_srcHeight;
    size_t m_srcBytes;
    const AxisFilter& m_fx;
    const AxisFilter& m_fy;
    uint32_t m_width;
    size_t m_dstSamples;
    uint32_t m_ringRows;  // a window never spans more rows than this
    std::vector<int16_t> m_source;
    std::vector<int16_t> m_ring;
    std::vector<int64_t> m_held;  // source row in each ring slot
    std::vector<const int16_t*> m_rows;
    resample::VectorSet m_set = resample::WidestVectorSet();
};

// Colour with alpha, premultiplied so that the colour of transparent pixels does not bleed into
// their neighbours. Sums stay exact integers: colour times alpha (and alpha times 255, the same
// scale) through both passes, divided back at the end, so an even colour and alpha come out
// unchanged. Slower than the opaque kernels; used only when some pixel is transparent. Fully
// transparent results are black.
class Premultiplied {
public:
    // Colour x alpha and 255 x alpha are at most 65025; the kernel's positive weights add up
    // to at most 1.15 (x 2^14) and its negative ones to 0.15, so every sum of either pass
    // stays below 1.5e9 and fits int32.
    Premultiplied(RowFeed& src, uint32_t srcWidth, uint32_t srcHeight, const AxisFilter& fx,
                  const AxisFilter& fy, uint32_t width)
        : m_src(src), m_srcWidth(srcWidth), m_srcHeight(srcHeight), m_fx(fx), m_fy(fy),
          m_width(width), m_samples(size_t{srcWidth} * 4), m_premultiplied(m_samples),
          m_sums(m_samples), m_row(m_samples + 4, 0)  // + the padding tap's pixel
    {
    }
    void Make(uint32_t y, uint8_t* outRgb, uint8_t* outAlpha)
    {
        std::fill(m_sums.begin(), m_sums.end(), 0);
        const int16_t* wy = m_fy.Weights(y);
        for (uint32_t k = 0; k < m_fy.count[y]; ++k) {
            const int32_t w = wy[k];
            if (w == 0)
                continue;
            const uint32_t sy = std::min(m_fy.first[y] + k, m_srcHeight - 1);
            const uint8_t* rgb = m_src.Row(sy);
            const uint8_t* alpha = m_src.AlphaRow(sy);
            int32_t* pm = m_premultiplied.data();
            for (uint32_t x = 0; x < m_srcWidth; ++x, pm += 4, rgb += 3) {
                const int32_t a = alpha[x];
                pm[0] = rgb[0] * a;
                pm[1] = rgb[1] * a;
                pm[2] = rgb[2] * a;
                pm[3] = 255 * a;
            }
            int32_t* sum = m_sums.data();
            pm = m_premultiplied.data();
            for (size_t n = 0; n < m_samples; ++n)
                sum[n] += w * pm[n];
        }
        for (size_t n = 0; n < m_samples; ++n)
            m_row[n] = (m_sums[n] + kHalfWeight) >> kWeightBits;

        for (uint32_t i = 0; i < m_width; ++i) {
            const int16_t* wx = m_fx.Weights(i);
            const int32_t* p = &m_row[size_t{m_fx.first[i]} * 4];
            int32_t s[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < m_fx.count[i]; ++k, p += 4)
                for (int c = 0; c < 4; ++c)
                    s[c] += wx[k] * p[c];
            // s[3] is alpha x 255 x 2^14; each s[c] is colour x alpha x 2^14.
            if (s[3] <= 0) {
                outAlpha[i] = 0;
                std::memset(outRgb + 3 * size_t{i}, 0, 3);
                continue;
            }
            outAlpha[i] = ClampByte((s[3] + (255 << (kWeightBits - 1))) / (255 << kWeightBits));
            const double toColour = 255.0 / s[3];
            for (int c = 0; c < 3; ++c)
                outRgb[3 * size_t{i} + c] =
                    s[c] <= 0 ? 0 : uint8_t(std::min(s[c] * toColour + 0.5, 255.0));
        }
    }

private:
    RowFeed& m_src;
    uint32_t m_srcWidth;
    uint32_t m_srcHeight;
    const AxisFilter& m_fx;
    const AxisFilter& m_fy;
    uint32_t m_width;
    size_t m_samples;
    std::vector<int32_t> m_premultiplied;
    std::vector<int32_t> m_sums;
    std::vector<int32_t> m_row;
};

// Multiply-adds of each order, counted with the widest filter entries; the vertical pass
// first, the better tuned, unless the other order saves a good share. The ring of the
// horizontal-first order must stay small beside the output.
bool RowsFirstIsCheaper(uint32_t srcWidth, uint32_t srcHeight, const AxisFilter& fx,
                        const AxisFilter& fy, uint32_t width, uint32_t height)
{
    const double columnsFirst =
        double(height) * (double(srcWidth) * fy.stride + double(width) * fx.stride);
    const double rowsFirst = double(srcHeight) * (double(width) * fx.stride + srcWidth) +
                             double(height) * double(width) * fy.stride;
    const double ringBytes = double(fy.stride) * width * 6;
    return rowsFirst * 1.25 < columnsFirst &&
           ringBytes <= std::max(16e6, double(width) * height * 3);
}

// The filters and the kernel of one resize, for a whole picture and a band source alike: the
// kernel is chosen by the sizes and the transparency only, so both give the same bytes.
// Throws std::bad_alloc.
class Resizer {
public:
    Resizer(RowFeed& feed, uint32_t srcWidth, uint32_t srcHeight, bool blend, uint32_t width,
            uint32_t height)
    {
        BuildAxisFilter(srcWidth, width, m_fx);
        BuildAxisFilter(srcHeight, height, m_fy);
        if (blend)
            m_premultiplied =
                std::make_unique<Premultiplied>(feed, srcWidth, srcHeight, m_fx, m_fy, width);
        else if (RowsFirstIsCheaper(srcWidth, srcHeight, m_fx, m_fy, width, height))
            m_rowsFirst = std::make_unique<RowsFirst>(feed, srcWidth, srcHeight, m_fx, m_fy, width);
        else
            m_columnsFirst =
                std::make_unique<ColumnsFirst>(feed, srcWidth, srcHeight, m_fx, m_fy, width);
    }
    // Output row y; `alpha` is written only when blending.
    void Make(uint32_t y, uint8_t* rgb, uint8_t* alpha)
    {
        if (m_premultiplied)
            m_premultiplied->Make(y, rgb, alpha);
        else if (m_rowsFirst)
            m_rowsFirst->Make(y, rgb, alpha);
        else
            m_columnsFirst->Make(y, rgb, alpha);
    }
    const AxisFilter& Vertical() const { return m_fy; }

private:
    AxisFilter m_fx, m_fy;
    std::unique_ptr<Premultiplied> m_premultiplied;
    std::unique_ptr<RowsFirst> m_rowsFirst;
    std::unique_ptr<ColumnsFirst> m_columnsFirst;
};

// The rows between the lowest row an output row reads and the highest read so far, at most.
uint32_t ReachOf(const AxisFilter& fy, uint32_t srcHeight)
{
    uint32_t reach = 1, highest = 0;
    for (size_t y = 0; y < fy.first.size(); ++y) {
        const uint32_t last = std::min(fy.first[y] + std::max(fy.count[y], 1u) - 1, srcHeight - 1);
        highest = std::max(highest, last);
        if (highest >= fy.first[y])
            reach = std::max(reach, highest - fy.first[y] + 1);
    }
    return reach;
}

// Source rows in a ring as tall as the filter's reach, read from the band source in order as
// the kernel asks for them.
class RingFeed final : public RowFeed {
public:
    RingFeed(BandSource& source, uint32_t rows, HeldBytes* held)
        : m_source(source), m_rowBytes(size_t{source.Info().width} * 3), m_rows(rows),
          m_ring(m_rowBytes * rows), m_held(held, m_ring.size())
    {
    }
    const uint8_t* Row(uint32_t y) override
    {
        while (m_next <= y) {
            uint8_t* slot = m_ring.data() + size_t{m_next % m_rows} * m_rowBytes;
            if (Status s = m_source.ReadRows(1, &slot, nullptr); !s)
                throw FeedFailure{s};
            ++m_next;
        }
        if (y + m_rows < m_next)
            throw FeedFailure{
                Status::Fail(ErrorCode::Library, "resample: a source row was asked for too late")};
        return m_ring.data() + size_t{y % m_rows} * m_rowBytes;
    }
    const uint8_t* AlphaRow(uint32_t) override { return nullptr; }

private:
    BandSource& m_source;
    size_t m_rowBytes;
    uint32_t m_rows;
    uint32_t m_next = 0;
    std::vector<uint8_t> m_ring;
    HeldShare m_held;
};

// A band source resized.
class ResampledBands final : public BandSource {
public:
    ResampledBands(std::unique_ptr<BandSource> source, uint32_t width, uint32_t height,
                   HeldBytes* held)
        : m_source(std::move(source))
    {
        const BandInfo& in = m_source->Info();
        AxisFilter fy;
        BuildAxisFilter(in.height, height, fy);
        m_feed = std::make_unique<RingFeed>(*m_source, ReachOf(fy, in.height), held);
        m_resizer = std::make_unique<Resizer>(*m_feed, in.width, in.height, false, width, height);
        m_info = in;
        m_info.width = width;
        m_info.height = height;
        FitMetadataToSize(m_info.meta, width, height);
        // The filters and the kernel's rows, roughly: a row of samples each way.
        m_held.Reset(held, uint64_t(width) * 3 * 2 * fy.stride + uint64_t(in.width) * 6);
    }
    const BandInfo& Info() const override { return m_info; }
    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        try {
            for (uint32_t i = 0; i < count; ++i, ++m_rowsRead)
                m_resizer->Make(m_rowsRead, rgb[i], nullptr);
        } catch (const FeedFailure& failure) {
            return failure.status;
        } catch (const std::bad_alloc&) {
            return Status::Fail(ErrorCode::OutOfMemory, "resample: no memory for a band of rows");
        }
        return Status::Ok();
    }

private:
    std::unique_ptr<BandSource> m_source;
    std::unique_ptr<RingFeed> m_feed;
    std::unique_ptr<Resizer> m_resizer;
    BandInfo m_info;
    HeldShare m_held;
};

// The filter `f` (of srcSize samples) with both of its axes reversed: entry i reads, in reverse
// order, what entry count - 1 - i reads, from the mirrored source positions, with the same
// integer weights. The zero that pads an entry to an even count stays at its end.
AxisFilter MirrorFilter(const AxisFilter& f, uint32_t srcSize)
{
    AxisFilter m;
    const size_t entries = f.first.size();
    m.stride = f.stride;
    m.first.assign(entries, 0);
    m.count.assign(entries, 0);
    m.weights.assign(entries * f.stride, 0);
    for (size_t i = 0; i < entries; ++i) {
        const size_t from = entries - 1 - i;
        const int16_t* w = f.Weights(uint32_t(from));
        const uint32_t count = f.count[from];
        // Trailing zeros were trimmed when the filter was made: a last zero is the padding.
        const uint32_t taps = count > 1 && w[count - 1] == 0 ? count - 1 : count;
        m.first[i] = srcSize - f.first[from] - taps;
        int16_t* out = m.weights.data() + i * f.stride;
        for (uint32_t k = 0; k < taps; ++k)
            out[k] = w[taps - 1 - k];
        m.count[i] = (taps + 1) & ~1u;
    }
    resample::MarkHalving(m);
    return m;
}

class WholeImageBands final : public BandSource {
public:
    explicit WholeImageBands(const Image& image) : m_image(image)
    {
        m_info.width = image.Width();
        m_info.height = image.Height();
        m_info.alpha = image.HasAlpha();
        m_info.sourceWidth = image.SourceWidth();
        m_info.sourceHeight = image.SourceHeight();
        m_info.meta = image.Meta();
    }
    const BandInfo& Info() const override { return m_info; }
    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const* alpha) override
    {
        for (uint32_t i = 0; i < count; ++i, ++m_rowsRead) {
            std::memcpy(rgb[i], m_image.Row(m_rowsRead), m_image.RowBytes());
            if (m_info.alpha && alpha)
                std::memcpy(alpha[i], m_image.AlphaRow(m_rowsRead), m_image.Width());
        }
        return Status::Ok();
    }

private:
    const Image& m_image;
    BandInfo m_info;
};

}  // namespace

Status Image::ResamplePixels(uint32_t width, uint32_t height, Image& result) const
{
    const bool blend = HasTransparency();
    if (Status s = result.Allocate(width, height, HasAlpha()); !s)
        return Status::Fail(s.Code(), "resample: no memory for " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels");
    try {
        ImageFeed feed(*this);
        Resizer resizer(feed, m_width, m_height, blend, width, height);
        // An opaque alpha plane stays 255.
        for (uint32_t y = 0; y < height; ++y)
            resizer.Make(y, result.Row(y), blend ? result.AlphaRow(y) : nullptr);
    } catch (const std::bad_alloc&) {
        result.Clear();
        return Status::Fail(ErrorCode::OutOfMemory, "resample: no memory for the filters of " +
                                                        std::to_string(width) + " x " +
                                                        std::to_string(height) + " pixels");
    }
    return Status::Ok();
}

Status Image::Resample(int64_t newWidth, int64_t newHeight)
{
    if (!IsValid() || newWidth < 1 || newHeight < 1 ||
        (newWidth == m_width && newHeight == m_height))
        return Status::Ok();
    if (Status s = CheckDimensions("resample", uint64_t(newWidth), uint64_t(newHeight)); !s)
        return s;
    Image result;
    if (Status s = ResamplePixels(uint32_t(newWidth), uint32_t(newHeight), result); !s)
        return s;
    Metadata meta = std::move(m_meta);
    *this = std::move(result);
    m_meta = std::move(meta);
    FitMetadataToPicture(*this);
    return Status::Ok();
}

Status Image::ResampleTo(int64_t newWidth, int64_t newHeight, Image& out) const
{
    out.Clear();
    if (!IsValid() || newWidth < 1 || newHeight < 1 ||
        (newWidth == m_width && newHeight == m_height))
        return Clone(out);
    if (Status s = CheckDimensions("resample", uint64_t(newWidth), uint64_t(newHeight)); !s)
        return s;
    if (Status s = ResamplePixels(uint32_t(newWidth), uint32_t(newHeight), out); !s)
        return s;
    try {
        out.m_meta = m_meta;
    } catch (const std::bad_alloc&) {
        out.Clear();
        return Status::Fail(ErrorCode::OutOfMemory, "resample: no memory to copy the metadata");
    }
    FitMetadataToPicture(out);
    return Status::Ok();
}

std::unique_ptr<BandSource> ResampleBands(std::unique_ptr<BandSource> source, uint32_t width,
                                          uint32_t height, HeldBytes* held, Status& status)
{
    status = Status::Ok();
    const BandInfo& in = source->Info();
    if (in.alpha) {
        status = Status::Fail(ErrorCode::Unsupported,
                              "resample: a picture with alpha is resampled whole");
        return nullptr;
    }
    if (width < 1 || height < 1 || (width == in.width && height == in.height))
        return source;
    if (Status s = CheckDimensions("resample", width, height, kMaxStreamPixels); !s) {
        status = s;
        return nullptr;
    }
    try {
        return std::make_unique<ResampledBands>(std::move(source), width, height, held);
    } catch (const std::bad_alloc&) {
        status = Status::Fail(ErrorCode::OutOfMemory, "resample: no memory for the filters of " +
                                                          std::to_string(width) + " x " +
                                                          std::to_string(height) + " pixels");
        return nullptr;
    }
}

uint32_t BandReach(uint32_t sourceHeight, uint32_t height)
{
    AxisFilter fy;
    BuildAxisFilter(sourceHeight, height, fy);
    return ReachOf(fy, sourceHeight);
}

Status ResampleTurnedBands(BandSource& source, uint32_t width, uint32_t height, Image& out,
                           const std::atomic<bool>* cancel, HeldBytes* held, uint64_t maxPixels)
{
    out.Clear();
    const BandInfo& in = source.Info();
    const int orientation = in.orientation;
    if (in.alpha)
        return Status::Fail(ErrorCode::Unsupported,
                            "resample: a picture with alpha is resampled whole");
    const bool swap = OrientationSwapsSides(orientation);
    const bool mirrorX =
        orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool mirrorY =
        orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const uint32_t uprightWidth = swap ? in.height : in.width;
    const uint32_t uprightHeight = swap ? in.width : in.height;
    const bool resize =
        width >= 1 && height >= 1 && (width != uprightWidth || height != uprightHeight);
    if (!resize) {
        width = uprightWidth;
        height = uprightHeight;
    }
    // The resized picture as stored.
    const uint32_t storedWidth = swap ? height : width;
    const uint32_t storedHeight = swap ? width : height;
    Image stored;
    if (Status s = stored.Allocate(storedWidth, storedHeight, false, maxPixels); !s)
        return s;
    const HeldShare share(held, uint64_t(storedWidth) * storedHeight * 3 * 2);
    try {
        if (!resize) {
            if (Status s = AssembleBands(source, stored, cancel, maxPixels); !s)
                return s;
        } else {
            AxisFilter fx, fy;
            BuildAxisFilter(uprightWidth, width, fx);
            BuildAxisFilter(uprightHeight, height, fy);
            const bool rowsFirst =
                RowsFirstIsCheaper(uprightWidth, uprightHeight, fx, fy, width, height);
            // The filters along the stored axes, and which of them the first pass runs along.
            AxisFilter storedX = swap ? fy : fx, storedY = swap ? fx : fy;
            if (mirrorX)
                storedX = MirrorFilter(storedX, in.width);
            if (mirrorY)
                storedY = MirrorFilter(storedY, in.height);
            const bool firstDown = rowsFirst == swap;
            RingFeed feed(source, ReachOf(storedY, in.height), held);
            std::unique_ptr<ColumnsFirst> down;
            std::unique_ptr<RowsFirst> across;
            if (firstDown)
                down = std::make_unique<ColumnsFirst>(feed, in.width, in.height, storedX, storedY,
                                                      storedWidth);
            else
                across = std::make_unique<RowsFirst>(feed, in.width, in.height, storedX, storedY,
                                                     storedWidth);
            for (uint32_t y = 0; y < storedHeight; ++y) {
                if (y % kBandRows == 0 && cancel && cancel->load())
                    return Status::Fail(ErrorCode::Cancelled, "image: decoding given up");
                if (down)
                    down->Make(y, stored.Row(y), nullptr);
                else
                    across->Make(y, stored.Row(y), nullptr);
            }
        }
    } catch (const FeedFailure& failure) {
        return failure.status;
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory, "resample: no memory for the filters of " +
                                                        std::to_string(width) + " x " +
                                                        std::to_string(height) + " pixels");
    }
    if (Status s = TurnUpright(orientation, stored); !s)
        return s;
    stored.Meta() = in.meta;
    FitMetadataToSize(stored.Meta(), stored.Width(), stored.Height());
    stored.SetSourceSize(uprightWidth, uprightHeight);
    out = std::move(stored);
    return Status::Ok();
}

std::unique_ptr<BandSource> ImageBands(const Image& image)
{
    return std::make_unique<WholeImageBands>(image);
}

Status AssembleBands(BandSource& source, Image& out, const std::atomic<bool>* cancel,
                     uint64_t maxPixels)
{
    const BandInfo& info = source.Info();
    if (Status s = out.Allocate(info.width, info.height, info.alpha, maxPixels); !s)
        return s;
    out.SetSourceSize(info.sourceWidth, info.sourceHeight);
    uint8_t* rgb[kBandRows];
    uint8_t* alpha[kBandRows];
    for (uint32_t y = 0; y < info.height; y += kBandRows) {
        if (cancel && cancel->load()) {
            out.Clear();
            return Status::Fail(ErrorCode::Cancelled, "image: decoding given up");
        }
        const uint32_t count = std::min(kBandRows, info.height - y);
        for (uint32_t i = 0; i < count; ++i) {
            rgb[i] = out.Row(y + i);
            alpha[i] = info.alpha ? out.AlphaRow(y + i) : nullptr;
        }
        if (Status s = source.ReadRows(count, rgb, alpha); !s) {
            out.Clear();
            return s;
        }
    }
    out.Meta() = info.meta;
    return Status::Ok();
}

}  // namespace imaging
