// SPDX-License-Identifier: GPL-3.0-or-later
// The resampler's filters along one axis. Samples between the passes are int16 with
// kRowFractionBits fraction bits; every sum is rounded the same way in each set of
// instructions, so all of them give the same bytes. The AVX2 code is compiled for that set
// alone and run only where the processor has it.
#include "imaging/resample_kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define RODIVIVAZ_AVX2 1
#endif

namespace imaging::resample {
namespace {

constexpr int kVerticalShift = kWeightBits - kRowFractionBits;
constexpr int kHorizontalShift = kWeightBits + kRowFractionBits;
constexpr int32_t kHalfVertical = 1 << (kVerticalShift - 1);
constexpr int32_t kHalfWeight = 1 << (kWeightBits - 1);
constexpr int32_t kHalfHorizontal = 1 << (kHorizontalShift - 1);

uint8_t ClampByte(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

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

// Bytes out when kToBytes, else samples with fraction bits.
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

// 16 bytes at a time: two rows are interleaved so that one multiply-add applies both of their
// weights.
void FilterColumnsSse2(const uint8_t* const* rows, const int16_t* weights, uint32_t count,
                       size_t bytes, int16_t* out)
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

// 8 samples at a time, two rows per multiply-add.
void FilterColumns16Sse2(const int16_t* const* rows, const int16_t* weights, uint32_t count,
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

// One pixel's sums after a multiply-add per two taps, rounded and stored: bytes, or samples.
// Each pixel stores one slot more than its three, which the next pixel overwrites.
template <bool kToBytes, typename Out> void StorePixel(__m128i sum, Out* out)
{
    if constexpr (kToBytes) {
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHalfHorizontal)), kHorizontalShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
        const uint32_t rgbx = uint32_t(_mm_cvtsi128_si32(bytes));
        std::memcpy(out, &rgbx, 4);
    } else {
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHalfWeight)), kWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(sum, sum));
    }
}

// Two taps of one pixel: the eight samples from the first tap on hold that pixel and the
// next; a copy shifted by one pixel, interleaved with it, gives r0 r1 g0 g1 b0 b1 pairs (the
// fourth lane is ignored).
__m128i TapPair(const int16_t* p, const int16_t* w)
{
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int32_t pair;
    std::memcpy(&pair, w, sizeof pair);
    return _mm_madd_epi16(_mm_unpacklo_epi16(px, _mm_srli_si128(px, 6)), _mm_set1_epi32(pair));
}

template <bool kToBytes, typename Out>
void FilterRowSse2(const int16_t* in, const AxisFilter& f, uint32_t width, Out* out)
{
    const uint32_t* first = f.first.data();
    const uint32_t* count = f.count.data();
    // The last pixel goes through the plain code, which stores its three slots only.
    const uint32_t wide = width - 1;
    for (uint32_t i = 0; i < wide; ++i) {
        const int16_t* w = f.Weights(i);
        const int16_t* p = in + size_t{first[i]} * 3;
        __m128i sum = _mm_setzero_si128();
        for (uint32_t k = 0; k < count[i]; k += 2, p += 6)
            sum = _mm_add_epi32(sum, TapPair(p, w + k));
        StorePixel<kToBytes>(sum, out + 3 * size_t{i});
    }
    FilterRowPlain<kToBytes>(in, f, wide, width, out);
}

#endif

#ifdef RODIVIVAZ_AVX2

// FilterColumnsSse2 on 16 bytes per register: the bytes of two rows widened to 16 bits and
// interleaved, then one multiply-add per pair of rows.
__attribute__((target("avx2"))) inline void ColumnsChunkAvx2(const uint8_t* const* rows,
                                                             const int16_t* weights, uint32_t count,
                                                             size_t x, int16_t* out)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
    for (uint32_t k = 0; k < count; k += 2) {
        const __m256i a =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x)));
        const __m256i b = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x)));
        int32_t pair;
        std::memcpy(&pair, weights + k, sizeof pair);
        const __m256i w = _mm256_set1_epi32(pair);
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
    }
    const __m256i half = _mm256_set1_epi32(kHalfVertical);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kVerticalShift);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kVerticalShift);
    // Each 128-bit lane holds samples 0-3 | 4-7 (and 8-11 | 12-15): packing puts them in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packs_epi32(s0, s1));
}

// The pairs of weights, each in every 32-bit lane.
template <uint32_t kTaps>
__attribute__((target("avx2"))) inline void SpreadPairsAvx2(const int16_t* weights,
                                                            __m256i (&pairs)[kTaps / 2])
{
    for (uint32_t k = 0; k < kTaps; k += 2) {
        int32_t pair;
        std::memcpy(&pair, weights + k, sizeof pair);
        pairs[k / 2] = _mm256_set1_epi32(pair);
    }
}

// ColumnsChunkAvx2 for a tap count known here: the loop unrolled, the rows and the weights
// held in registers across the whole row.
template <uint32_t kTaps>
__attribute__((target("avx2"), always_inline)) inline void
ColumnsFixedChunkAvx2(const uint8_t* const (&rows)[kTaps], const __m256i (&pairs)[kTaps / 2],
                      size_t x, int16_t* out)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (uint32_t k = 0; k < kTaps; k += 2) {
        const __m256i a =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x)));
        const __m256i b = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x)));
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairs[k / 2]));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairs[k / 2]));
    }
    const __m256i half = _mm256_set1_epi32(kHalfVertical);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kVerticalShift);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kVerticalShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packs_epi32(s0, s1));
}

// 16 bytes as 16-bit samples.
__attribute__((target("avx2"), always_inline)) inline __m256i WidenedAvx2(const uint8_t* bytes)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// ColumnsFixedChunkAvx2 for weights that read the same from either end (kTaps a multiple of
// 4), as a filter centred between two rows has: the rows that share a weight are added first
// (two bytes stay far inside 16 bits), which halves the multiply-adds.
template <uint32_t kTaps>
__attribute__((target("avx2"), always_inline)) inline void
ColumnsMirroredChunkAvx2(const uint8_t* const (&rows)[kTaps], const __m256i (&pairs)[kTaps / 2],
                         size_t x, int16_t* out)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (uint32_t k = 0; k < kTaps / 2; k += 2) {
        const __m256i a =
            _mm256_add_epi16(WidenedAvx2(rows[k] + x), WidenedAvx2(rows[kTaps - 1 - k] + x));
        const __m256i b =
            _mm256_add_epi16(WidenedAvx2(rows[k + 1] + x), WidenedAvx2(rows[kTaps - 2 - k] + x));
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairs[k / 2]));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairs[k / 2]));
    }
    const __m256i half = _mm256_set1_epi32(kHalfVertical);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kVerticalShift);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kVerticalShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packs_epi32(s0, s1));
}

template <uint32_t kTaps> bool ReadsAlikeFromEitherEnd(const int16_t* weights)
{
    if constexpr (kTaps % 4 != 0)
        return false;
    for (uint32_t k = 0; k < kTaps / 2; ++k)
        if (weights[k] != weights[kTaps - 1 - k])
            return false;
    return true;
}

template <uint32_t kTaps>
__attribute__((target("avx2"))) void FilterColumnsFixedAvx2(const uint8_t* const* rowList,
                                                            const int16_t* weights, size_t bytes,
                                                            int16_t* out)
{
    const uint8_t* rows[kTaps];
    std::copy(rowList, rowList + kTaps, rows);
    __m256i pairs[kTaps / 2];
    SpreadPairsAvx2<kTaps>(weights, pairs);
    size_t x = 0;
    if (ReadsAlikeFromEitherEnd<kTaps>(weights)) {
        for (; x + 16 <= bytes; x += 16)
            ColumnsMirroredChunkAvx2<kTaps>(rows, pairs, x, out);
        if (x < bytes)
            ColumnsMirroredChunkAvx2<kTaps>(rows, pairs, bytes - 16, out);
        return;
    }
    for (; x + 16 <= bytes; x += 16)
        ColumnsFixedChunkAvx2<kTaps>(rows, pairs, x, out);
    if (x < bytes)
        ColumnsFixedChunkAvx2<kTaps>(rows, pairs, bytes - 16, out);
}

__attribute__((target("avx2"))) void FilterColumnsAvx2(const uint8_t* const* rows,
                                                       const int16_t* weights, uint32_t count,
                                                       size_t bytes, int16_t* out)
{
    if (bytes < 16) {
        FilterColumnsPlain(rows, weights, count, 0, bytes, out);
        return;
    }
    // The counts of halving (8) and of the reductions near it, and of enlarging (4).
    switch (count) {
    case 4:
        FilterColumnsFixedAvx2<4>(rows, weights, bytes, out);
        return;
    case 6:
        FilterColumnsFixedAvx2<6>(rows, weights, bytes, out);
        return;
    case 8:
        FilterColumnsFixedAvx2<8>(rows, weights, bytes, out);
        return;
    case 10:
        FilterColumnsFixedAvx2<10>(rows, weights, bytes, out);
        return;
    case 12:
        FilterColumnsFixedAvx2<12>(rows, weights, bytes, out);
        return;
    default:
        break;
    }
    size_t x = 0;
    for (; x + 16 <= bytes; x += 16)
        ColumnsChunkAvx2(rows, weights, count, x, out);
    if (x < bytes)
        ColumnsChunkAvx2(rows, weights, count, bytes - 16, out);
}

__attribute__((target("avx2"))) inline void Columns16ChunkAvx2(const int16_t* const* rows,
                                                               const int16_t* weights,
                                                               uint32_t count, size_t x,
                                                               uint8_t* out)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
    for (uint32_t k = 0; k < count; k += 2) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
        int32_t pair;
        std::memcpy(&pair, weights + k, sizeof pair);
        const __m256i w = _mm256_set1_epi32(pair);
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
    }
    const __m256i half = _mm256_set1_epi32(kHalfHorizontal);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kHorizontalShift);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kHorizontalShift);
    const __m256i words = _mm256_packs_epi32(s0, s1);  // samples 0-7 | 8-15
    // Bytes 0-7 twice | 8-15 twice; the first copy of each lane, side by side.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
}

__attribute__((target("avx2"))) void FilterColumns16Avx2(const int16_t* const* rows,
                                                         const int16_t* weights, uint32_t count,
                                                         size_t samples, uint8_t* out)
{
    if (samples < 16) {
        FilterColumns16Sse2(rows, weights, count, samples, out);
        return;
    }
    size_t x = 0;
    for (; x + 16 <= samples; x += 16)
        Columns16ChunkAvx2(rows, weights, count, x, out);
    if (x < samples)
        Columns16ChunkAvx2(rows, weights, count, samples - 16, out);
}

// FilterRowSse2 with four taps per multiply-add: the low lane takes two taps as there, the
// high lane the next two, each with its own pair of weights; the lanes are added at the end.
// Pixels from `from` to `to` of a row `width` pixels wide; each stores one slot past its own,
// which the next pixel overwrites, so the row's last pixel goes through the plain code.
template <bool kToBytes, typename Out>
__attribute__((target("avx2"))) void FilterRowAvx2(const int16_t* in, const AxisFilter& f,
                                                   uint32_t from, uint32_t to, uint32_t width,
                                                   Out* out)
{
    const uint32_t* first = f.first.data();
    const uint32_t* count = f.count.data();
    const __m256i lanePairs = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const uint32_t wide = std::min(to, width - 1);
    for (uint32_t i = from; i < wide; ++i) {
        const int16_t* w = f.Weights(i);
        const int16_t* p = in + size_t{first[i]} * 3;
        const uint32_t taps = count[i];
        __m256i sum4 = _mm256_setzero_si256();
        uint32_t k = 0;
        for (; k + 4 <= taps; k += 4, p += 12) {
            const __m256i px = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6)), 1);
            const __m256i pairs = _mm256_unpacklo_epi16(px, _mm256_srli_si256(px, 6));
            const __m256i weights = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + k))),
                lanePairs);
            sum4 = _mm256_add_epi32(sum4, _mm256_madd_epi16(pairs, weights));
        }
        __m128i sum =
            _mm_add_epi32(_mm256_castsi256_si128(sum4), _mm256_extracti128_si256(sum4, 1));
        if (k < taps)
            sum = _mm_add_epi32(sum, TapPair(p, w + k));
        StorePixel<kToBytes>(sum, out + 3 * size_t{i});
    }
    if (to == width)
        FilterRowPlain<kToBytes>(in, f, std::max(from, wide), width, out);
}

// 16 samples of a halving run from its even and odd source pixels.
__attribute__((target("avx2"))) inline void HalvingChunkAvx2(const int16_t* even,
                                                             const int16_t* odd, const int16_t* w,
                                                             uint32_t taps, size_t s, uint8_t* row)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
    for (uint32_t k = 0; k < taps; k += 2) {
        const size_t at = s + 3 * size_t{k / 2};
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(even + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd + at));
        int32_t pair;
        std::memcpy(&pair, w + k, sizeof pair);
        const __m256i wk = _mm256_set1_epi32(pair);
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wk));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wk));
    }
    const __m256i half = _mm256_set1_epi32(kHalfHorizontal);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kHorizontalShift);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kHorizontalShift);
    const __m256i words = _mm256_packs_epi32(s0, s1);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + s), _mm256_castsi256_si128(bytes));
}

// HalvingChunkAvx2 for a tap count known here, over a whole run.
template <uint32_t kTaps>
__attribute__((target("avx2"), always_inline)) inline void
HalvingFixedChunkAvx2(const int16_t* even, const int16_t* odd, const __m256i (&pairs)[kTaps / 2],
                      size_t s, uint8_t* row)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (uint32_t k = 0; k < kTaps; k += 2) {
        const size_t at = s + 3 * size_t{k / 2};
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(even + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd + at));
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairs[k / 2]));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairs[k / 2]));
    }
    const __m256i half = _mm256_set1_epi32(kHalfHorizontal);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), kHorizontalShift);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), kHorizontalShift);
    const __m256i words = _mm256_packs_epi32(s0, s1);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + s), _mm256_castsi256_si128(bytes));
}

template <uint32_t kTaps>
__attribute__((target("avx2"))) void HalvingFixedAvx2(const int16_t* even, const int16_t* odd,
                                                      const int16_t* weights, size_t samples,
                                                      uint8_t* row)
{
    __m256i pairs[kTaps / 2];
    SpreadPairsAvx2<kTaps>(weights, pairs);
    size_t s = 0;
    for (; s + 16 <= samples; s += 16)
        HalvingFixedChunkAvx2<kTaps>(even, odd, pairs, s, row);
    if (s < samples)
        HalvingFixedChunkAvx2<kTaps>(even, odd, pairs, samples - 16, row);
}

// The pixels from `from` to `to` of f's halving run, as bytes. Output pixel i reads source
// pixels first + 2 i + k for its taps k: split into the even source pixels and the odd ones,
// each pair of taps (k, k + 1) reads one even and one odd pixel at the same place in its row,
// so 16 output samples take a multiply-add per pair of taps, as the vertical pass does.
// `spare` holds the two rows.
__attribute__((target("avx2"))) void HalvingRowAvx2(const int16_t* in, const AxisFilter& f,
                                                    uint32_t from, uint32_t to, uint8_t* out,
                                                    std::vector<int16_t>& spare)
{
    const uint32_t taps = f.count[from];
    const int16_t* w = f.Weights(from);
    const size_t pixels = to - from;
    // The even and the odd source pixels that the run reads, from its first entry's first.
    const size_t pairs = pixels + taps / 2 - 1;
    const size_t rowSamples = pairs * 3 + 1;  // + the fourth sample of each pixel's copy
    spare.resize(2 * rowSamples);
    int16_t* even = spare.data();
    int16_t* odd = even + rowSamples;
    const int16_t* p = in + size_t{f.first[from]} * 3;
#pragma GCC unroll 4
    for (size_t j = 0; j < pairs; ++j, p += 6) {
        std::memcpy(even + 3 * j, p, 4 * sizeof(int16_t));
        std::memcpy(odd + 3 * j, p + 3, 4 * sizeof(int16_t));
    }
    uint8_t* row = out + 3 * size_t{from};
    const size_t samples = pixels * 3;
    if (taps == 8) {  // halving's own count
        HalvingFixedAvx2<8>(even, odd, w, samples, row);
        return;
    }
    size_t s = 0;
    for (; s + 16 <= samples; s += 16)
        HalvingChunkAvx2(even, odd, w, taps, s, row);
    if (s < samples)  // the last 16 samples again: same values, no scalar tail
        HalvingChunkAvx2(even, odd, w, taps, samples - 16, row);
}

// A halving run worth its two rows.
constexpr uint32_t kMinHalvingPixels = 8;

#endif

template <bool kToBytes, typename Out>
void FilterRow(VectorSet set, const int16_t* in, const AxisFilter& f, uint32_t width, Out* out)
{
#ifdef RODIVIVAZ_AVX2
    if (set == VectorSet::Avx2) {
        FilterRowAvx2<kToBytes>(in, f, 0, width, width, out);
        return;
    }
#endif
#ifdef __SSE2__
    if (set != VectorSet::Plain) {
        FilterRowSse2<kToBytes>(in, f, width, out);
        return;
    }
#endif
    (void)set;
    FilterRowPlain<kToBytes>(in, f, 0, width, out);
}

}  // namespace

VectorSet WidestVectorSet()
{
#ifdef RODIVIVAZ_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return VectorSet::Avx2;
#endif
#ifdef __SSE2__
    return VectorSet::Sse2;
#else
    return VectorSet::Plain;
#endif
}

void FilterColumns(VectorSet set, const uint8_t* const* rows, const int16_t* weights,
                   uint32_t count, size_t bytes, int16_t* out)
{
#ifdef RODIVIVAZ_AVX2
    if (set == VectorSet::Avx2) {
        FilterColumnsAvx2(rows, weights, count, bytes, out);
        return;
    }
#endif
#ifdef __SSE2__
    if (set != VectorSet::Plain) {
        FilterColumnsSse2(rows, weights, count, bytes, out);
        return;
    }
#endif
    (void)set;
    FilterColumnsPlain(rows, weights, count, 0, bytes, out);
}

void FilterColumns16(VectorSet set, const int16_t* const* rows, const int16_t* weights,
                     uint32_t count, size_t samples, uint8_t* out)
{
#ifdef RODIVIVAZ_AVX2
    if (set == VectorSet::Avx2) {
        FilterColumns16Avx2(rows, weights, count, samples, out);
        return;
    }
#endif
#ifdef __SSE2__
    if (set != VectorSet::Plain) {
        FilterColumns16Sse2(rows, weights, count, samples, out);
        return;
    }
#endif
    (void)set;
    FilterColumns16Plain(rows, weights, count, 0, samples, out);
}

void FilterRowToBytes(VectorSet set, const int16_t* in, const AxisFilter& f, uint32_t width,
                      uint8_t* out, std::vector<int16_t>& spare)
{
#ifdef RODIVIVAZ_AVX2
    const uint32_t from = f.halvingFrom, to = std::min(f.halvingTo, width);
    if (set == VectorSet::Avx2 && to >= from + kMinHalvingPixels) {
        // The edges first: the last pixel before the run stores a slot into it.
        FilterRowAvx2<true>(in, f, 0, from, width, out);
        HalvingRowAvx2(in, f, from, to, out, spare);
        FilterRowAvx2<true>(in, f, to, width, width, out);
        return;
    }
#endif
    (void)spare;
    FilterRow<true>(set, in, f, width, out);
}

void MarkHalving(AxisFilter& f)
{
    f.halvingFrom = f.halvingTo = 0;
    const uint32_t entries = uint32_t(f.first.size());
    if (entries == 0)
        return;
    const uint32_t middle = entries / 2;
    const uint32_t taps = f.count[middle];
    const int16_t* w = f.Weights(middle);
    auto alike = [&](uint32_t i) {
        return f.count[i] == taps &&
               int64_t{f.first[i]} == int64_t{f.first[middle]} + 2 * (int64_t{i} - middle) &&
               std::equal(w, w + taps, f.Weights(i));
    };
    uint32_t from = middle, to = middle + 1;
    while (from > 0 && alike(from - 1))
        --from;
    while (to < entries && alike(to))
        ++to;
    f.halvingFrom = from;
    f.halvingTo = to;
}

void FilterRowToSamples(VectorSet set, const int16_t* in, const AxisFilter& f, uint32_t width,
                        int16_t* out)
{
    FilterRow<false>(set, in, f, width, out);
}

}  // namespace imaging::resample
