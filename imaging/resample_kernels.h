// SPDX-License-Identifier: GPL-3.0-or-later
// The resampler's inner loops: the fixed-point filters along one axis, in plain C++, SSE2 and
// AVX2. Every set sums the same integer products and rounds them the same way, so all of them
// give the same bytes; the resampler takes the widest the processor has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::resample {

// Weights carry 14 fraction bits: a pair of them times two 16-bit samples still fits the
// 32-bit sums of a multiply-add, and the weights of each output sample add up to exactly 1.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = int32_t{1} << kWeightBits;

// Between the passes a colour sample keeps 6 fraction bits in an int16: the kernel's positive
// weights add up to at most 1.15 and its negative ones to 0.15, so 255 * 64 * 1.15 stays below
// 32767, and the second pass's sums (x 2^14) stay far inside int32.
constexpr int kRowFractionBits = 6;

// How each output sample along one axis is made: the first source sample it reads and the
// weights of it and the following ones. Every entry holds an even number of weights (a zero
// weight pads it), so the filters can always take them in pairs.
struct AxisFilter {
    uint32_t stride = 0;           // room for weights per entry
    std::vector<uint32_t> first;   // first source index of each output index
    std::vector<uint32_t> count;   // weights used by each output index, even
    std::vector<int16_t> weights;  // stride per output index
    // Entries from halvingFrom to halvingTo (none when equal) have the weights and the count of
    // the first of them and each reads from two samples past the one before: what halving
    // gives away from the edges (see MarkHalving).
    uint32_t halvingFrom = 0;
    uint32_t halvingTo = 0;

    const int16_t* Weights(uint32_t i) const { return weights.data() + size_t{i} * stride; }
};

// Finds the longest run of f's entries around its middle that halving reads alike, and notes
// it in f for the horizontal pass; the run is empty when f does not halve.
void MarkHalving(AxisFilter& f);

enum class VectorSet { Plain, Sse2, Avx2 };

// The widest set this processor runs (and this build has).
VectorSet WidestVectorSet();

// Vertical pass, source bytes in: `rows` holds `count` source rows, each `bytes` long, and
// `weights` their weights; out gets `bytes` samples with kRowFractionBits fraction bits.
void FilterColumns(VectorSet set, const uint8_t* const* rows, const int16_t* weights,
                   uint32_t count, size_t bytes, int16_t* out);

// Vertical pass, rows of samples (kRowFractionBits) in, bytes out.
void FilterColumns16(VectorSet set, const int16_t* const* rows, const int16_t* weights,
                     uint32_t count, size_t samples, uint8_t* out);

// Horizontal pass over one row of RGB samples with kRowFractionBits fraction bits: `width`
// output pixels as bytes, or as samples with the same fraction bits for a vertical pass that
// follows. The input row must have 8 readable samples past the last pixel `f` reads. `spare`
// is room the pass may use, kept from row to row.
void FilterRowToBytes(VectorSet set, const int16_t* in, const AxisFilter& f, uint32_t width,
                      uint8_t* out, std::vector<int16_t>& spare);
void FilterRowToSamples(VectorSet set, const int16_t* in, const AxisFilter& f, uint32_t width,
                        int16_t* out);

}  // namespace imaging::resample
