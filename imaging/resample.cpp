// SPDX-License-Identifier: GPL-3.0-or-later
// Bicubic resampling of an Image: separable fixed-point filters applied one output row at a
// time, so the only memory beyond the new picture is a row (or a small ring of rows) and the
// two coefficient tables.
#include "imaging/image.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>

#include "imaging/exif_block.h"
#endif

namespace imaging {
namespace {

// Weights carry 14 fraction bits: a pair of them times two 16-bit samples still fits the
// 32-bit sums of a multiply-add, and the weights of each output sample add up to exactly 1.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = int32_t{1} << kWeightBits;

// Between the passes a colour sample keeps 6 fraction bits in an int16: the kernel's positive
// weights add up to at most 1.15 and its negative ones to 0.15, so 255 * 64 * 1.15 stays below
// 32767, and the second pass's sums (x 2^14) stay far inside int32.
constexpr int kRowFractionBits = 6;
constexpr int kVerticalShift = kWeightBits - kRowFractionBits;
constexpr int kHorizontalShift = kWeightBits + kRowFractionBits;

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

// How each output sample along one axis is made: the first source sample it reads and the
// weights of it and the following ones. Every entry holds an even number of weights (a zero
// weight pads it), so the filters can always take them in pairs.
struct AxisFilter {
    uint32_t stride = 0;           // room for weights per entry
    std::vector<uint32_t> first;   // first source index of each output index
    std::vector<uint32_t> count;   // weights used by each output index, even
    std::vector<int16_t> weights;  // stride per output index

    const int16_t* Weights(uint32_t i) const { return weights.data() + size_t{i} * stride; }
};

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
}

// The kernels below come in two passes and two orders. Samples between the passes are int16
// with kRowFractionBits fraction bits; every sum is rounded the same way in the SSE2 and the
// plain versions, so both give the same bytes.
constexpr int32_t kHalfVertical = 1 << (kVerticalShift - 1);
constexpr int32_t kHalfWeight = 1 << (kWeightBits - 1);
constexpr int32_t kHalfHorizontal = 1 << (kHorizontalShift - 1);

uint8_t ClampByte(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Vertical pass, source bytes in: `rows` holds the count source rows, each `bytes` long.
void FilterColumnsPlain(const uint8_t* const* rows, const int16_t* weights, uint32_t count,
                        size_t from, size_t bytes, int16_t* out)
{
    for (size_t x = from; x < bytes; ++x) {
        int32_t sum = 0;
        for (uint32_t k = 0; k < count; ++k)
            sum += weights[k] * rows[k][x];
        out[x] = int16_t((sum + kHalfVertical) >> kVerticalShift);
    }
}

// Vertical pass, filtered rows in, bytes out.
void FilterColumns16Plain(const int16_t* const* rows, const int16_t* weights, uint32_t count,
                          size_t from, size_t samples, uint8_t* out)
{
    for (size_t x = from; x < samples; ++x) {
        int32_t sum = 0;
        for (uint32_t k = 0; k < count; ++k)
            sum += weights[k] * rows[k][x];
        out[x] = ClampByte((sum + kHalfHorizontal) >> kHorizontalShift);
    }
}

// Horizontal pass over one row of RGB samples: bytes out when kToBytes, else samples with
// fraction bits (for the vertical pass that follows).
template <bool kToBytes, typename Out>
void FilterRowPlain(const int16_t* in, const AxisFilter& f, uint32_t from, uint32_t width, Out* out)
{
    for (uint32_t i = from; i < width; ++i) {
        const int16_t* w = f.Weights(i);
        const int16_t* p = in + size_t{f.first[i]} * 3;
        int32_t sum[3] = {0, 0, 0};
        for (uint32_t k = 0; k < f.count[i]; ++k, p += 3)
            for (int c = 0; c < 3; ++c)
                sum[c] += w[k] * p[c];
        for (int c = 0; c < 3; ++c) {
            if constexpr (kToBytes)
                out[3 * size_t{i} + c] = ClampByte((sum[c] + kHalfHorizontal) >> kHorizontalShift);
            else
                out[3 * size_t{i} + c] = int16_t((sum[c] + kHalfWeight) >> kWeightBits);
        }
    }
}

#ifdef __SSE2__

// FilterColumnsPlain 16 bytes at a time: two rows are interleaved so that one multiply-add
// applies both of their weights.
void FilterColumns(const uint8_t* const* rows, const int16_t* weights, uint32_t count, size_t bytes,
                   int16_t* out)
{
    if (bytes < 16) {
        FilterColumnsPlain(rows, weights, count, 0, bytes, out);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(kHalfVertical);
    auto chunk = [&](size_t x) {
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (uint32_t k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
            int32_t pair;
            std::memcpy(&pair, weights + k, sizeof pair);
            const __m128i w = _mm_set1_epi32(pair);
            const __m128i lo = _mm_unpacklo_epi8(a, b);
            const __m128i hi = _mm_unpackhi_epi8(a, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), kVerticalShift);
        s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), kVerticalShift);
        s2 = _mm_srai_epi32(_mm_add_epi32(s2, half), kVerticalShift);
        s3 = _mm_srai_epi32(_mm_add_epi32(s3, half), kVerticalShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(s0, s1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), _mm_packs_epi32(s2, s3));
    };
    size_t x = 0;
    for (; x + 16 <= bytes; x += 16)
        chunk(x);
    if (x < bytes)
        chunk(bytes - 16);  // the last 16 bytes again: same values, no scalar tail
}

// FilterColumns16Plain 8 samples at a time, two rows per multiply-add.
void FilterColumns16(const int16_t* const* rows, const int16_t* weights, uint32_t count,
                     size_t samples, uint8_t* out)
{
    if (samples < 8) {
        FilterColumns16Plain(rows, weights, count, 0, samples, out);
        return;
    }
    const __m128i half = _mm_set1_epi32(kHalfHorizontal);
    auto chunk = [&](size_t x) {
        __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
        for (uint32_t k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
            int32_t pair;
            std::memcpy(&pair, weights + k, sizeof pair);
            const __m128i w = _mm_set1_epi32(pair);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), kHorizontalShift);
        s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), kHorizontalShift);
        const __m128i words = _mm_packs_epi32(s0, s1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
    };
    size_t x = 0;
    for (; x + 8 <= samples; x += 8)
        chunk(x);
    if (x < samples)
        chunk(samples - 8);
}

// FilterRowPlain with one multiply-add per two taps. Eight samples from a tap on hold that
// pixel and the next; a copy shifted by one pixel, interleaved with it, gives r0 r1 g0 g1 b0
// b1 pairs (the fourth lane is ignored). The input row must have 8 readable samples past its
// last pixel.
template <bool kToBytes, typename Out>
void FilterRow(const int16_t* in, const AxisFilter& f, uint32_t width, Out* out)
{
    const __m128i half = _mm_set1_epi32(kToBytes ? kHalfHorizontal : kHalfWeight);
    const uint32_t* first = f.first.data();
    const uint32_t* count = f.count.data();
    // Each pixel stores one slot more than its three, which the next pixel overwrites; the
    // last pixel goes through the plain code.
    const uint32_t wide = width - 1;
    for (uint32_t i = 0; i < wide; ++i) {
        const int16_t* w = f.Weights(i);
        const int16_t* p = in + size_t{first[i]} * 3;
        __m128i sum = _mm_setzero_si128();
        for (uint32_t k = 0; k < count[i]; k += 2, p += 6) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            int32_t pair;
            std::memcpy(&pair, w + k, sizeof pair);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(px, _mm_srli_si128(px, 6)),
                                                    _mm_set1_epi32(pair)));
        }
        if constexpr (kToBytes) {
            sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kHorizontalShift);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
            const uint32_t rgbx = uint32_t(_mm_cvtsi128_si32(bytes));
            std::memcpy(out + 3 * size_t{i}, &rgbx, 4);
        } else {
            sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kWeightBits);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * size_t{i}),
                             _mm_packs_epi32(sum, sum));
        }
    }
    FilterRowPlain<kToBytes>(in, f, wide, width, out);
}

#else

void FilterColumns(const uint8_t* const* rows, const int16_t* weights, uint32_t count, size_t bytes,
                   int16_t* out)
{
    FilterColumnsPlain(rows, weights, count, 0, bytes, out);
}

void FilterColumns16(const int16_t* const* rows, const int16_t* weights, uint32_t count,
                     size_t samples, uint8_t* out)
{
    FilterColumns16Plain(rows, weights, count, 0, samples, out);
}

template <bool kToBytes, typename Out>
void FilterRow(const int16_t* in, const AxisFilter& f, uint32_t width, Out* out)
{
    FilterRowPlain<kToBytes>(in, f, 0, width, out);
}

#endif

// Resamples opaque colour, vertical pass first: each output row sums the source rows it
// needs into one row of samples, which the horizontal pass turns into the output row.
// Throws std::bad_alloc.
void ResampleColumnsFirst(const Image& src, const AxisFilter& fx, const AxisFilter& fy, Image& dst)
{
    const size_t srcBytes = src.RowBytes();
    // 8 samples of slack for the horizontal pass's wide loads past the last pixel.
    std::vector<int16_t> row(srcBytes + 8 + 6, 0);
    std::vector<const uint8_t*> rows(fy.stride);
    for (uint32_t y = 0; y < dst.Height(); ++y) {
        const uint32_t first = fy.first[y];
        const uint32_t count = fy.count[y];
        for (uint32_t k = 0; k < count; ++k)
            rows[k] = src.Row(std::min(first + k, src.Height() - 1));  // padding tap weighs 0
        FilterColumns(rows.data(), fy.Weights(y), count, srcBytes, row.data());
        FilterRow<true>(row.data(), fx, dst.Width(), dst.Row(y));
    }
}

// Resamples opaque colour, horizontal pass first: each source row is filtered once into a
// ring of rows as wide as the output, and each output row sums the ones it needs. Cheaper
// than the vertical pass first where the width shrinks much more than the height.
// Throws std::bad_alloc.
void ResampleRowsFirst(const Image& src, const AxisFilter& fx, const AxisFilter& fy, Image& dst)
{
    const size_t srcBytes = src.RowBytes();
    const size_t dstSamples = dst.RowBytes();
    const uint32_t ringRows = fy.stride;  // a window never spans more rows than this
    std::vector<int16_t> source(srcBytes + 8 + 6, 0);
    std::vector<int16_t> ring(size_t{ringRows} * dstSamples);
    std::vector<int64_t> held(ringRows, -1);  // source row in each ring slot
    std::vector<const int16_t*> rows(fy.stride);
    for (uint32_t y = 0; y < dst.Height(); ++y) {
        const uint32_t count = fy.count[y];
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t sy = std::min(fy.first[y] + k, src.Height() - 1);
            int16_t* slot = ring.data() + size_t{sy % ringRows} * dstSamples;
            if (held[sy % ringRows] != sy) {
                const uint8_t* in = src.Row(sy);
                for (size_t x = 0; x < srcBytes; ++x)
                    source[x] = int16_t(in[x] << kRowFractionBits);
                FilterRow<false>(source.data(), fx, dst.Width(), slot);
                held[sy % ringRows] = sy;
            }
            rows[k] = slot;
        }
        FilterColumns16(rows.data(), fy.Weights(y), count, dstSamples, dst.Row(y));
    }
}

// Resamples colour with alpha, premultiplied so that the colour of transparent pixels does
// not bleed into their neighbours. Sums stay exact integers: colour times alpha (and alpha
// times 255, the same scale) through both passes, divided back at the end, so an even colour
// and alpha come out unchanged. Slower than ResampleRgb; used only when some pixel is
// transparent. Fully transparent results are black. Throws std::bad_alloc.
void ResampleRgba(const Image& src, const AxisFilter& fx, const AxisFilter& fy, Image& dst)
{
    // Colour x alpha and 255 x alpha are at most 65025; the kernel's positive weights add up
    // to at most 1.15 (x 2^14) and its negative ones to 0.15, so every sum of either pass
    // stays below 1.5e9 and fits int32.
    const uint32_t srcWidth = src.Width();
    const size_t samples = size_t{srcWidth} * 4;
    std::vector<int32_t> premultiplied(samples);
    std::vector<int32_t> sums(samples);
    std::vector<int32_t> row(samples + 4, 0);  // + the padding tap's pixel
    for (uint32_t y = 0; y < dst.Height(); ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int16_t* wy = fy.Weights(y);
        for (uint32_t k = 0; k < fy.count[y]; ++k) {
            const int32_t w = wy[k];
            if (w == 0)
                continue;
            const uint32_t sy = std::min(fy.first[y] + k, src.Height() - 1);
            const uint8_t* rgb = src.Row(sy);
            const uint8_t* alpha = src.AlphaRow(sy);
            int32_t* pm = premultiplied.data();
            for (uint32_t x = 0; x < srcWidth; ++x, pm += 4, rgb += 3) {
                const int32_t a = alpha[x];
                pm[0] = rgb[0] * a;
                pm[1] = rgb[1] * a;
                pm[2] = rgb[2] * a;
                pm[3] = 255 * a;
            }
            int32_t* sum = sums.data();
            pm = premultiplied.data();
            for (size_t n = 0; n < samples; ++n)
                sum[n] += w * pm[n];
        }
        for (size_t n = 0; n < samples; ++n)
            row[n] = (sums[n] + kHalfWeight) >> kWeightBits;

        uint8_t* outRgb = dst.Row(y);
        uint8_t* outAlpha = dst.AlphaRow(y);
        for (uint32_t i = 0; i < dst.Width(); ++i) {
            const int16_t* wx = fx.Weights(i);
            const int32_t* p = &row[size_t{fx.first[i]} * 4];
            int32_t s[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < fx.count[i]; ++k, p += 4)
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
}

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

}  // namespace

Status Image::ResamplePixels(uint32_t width, uint32_t height, Image& result) const
{
    const bool blend = HasTransparency();
    if (Status s = result.Allocate(width, height, HasAlpha()); !s)
        return Status::Fail(s.Code(), "resample: no memory for " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels");
    try {
        AxisFilter fx, fy;
        BuildAxisFilter(m_width, width, fx);
        BuildAxisFilter(m_height, height, fy);
        if (blend)
            ResampleRgba(*this, fx, fy, result);
        else if (RowsFirstIsCheaper(m_width, m_height, fx, fy, width, height))
            ResampleRowsFirst(*this, fx, fy, result);  // an opaque alpha plane stays 255
        else
            ResampleColumnsFirst(*this, fx, fy, result);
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

}  // namespace imaging
