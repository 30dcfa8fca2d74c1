// SPDX-License-Identifier: GPL-3.0-or-later
// The resampler's filters give the same samples in every set of vector instructions that this
// processor runs as in plain C++: rows of every length around the vector widths, filters of
// every even tap count (and weights that read the same from either end), sums that clamp below
// 0 and above 255.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/resample_kernels.h"

namespace {

using imaging::resample::AxisFilter;
using imaging::resample::VectorSet;

// Sets to hold against plain C++. The cast to int relies on the enumerators standing in order of
// rising width, so every set up to the widest one the processor runs is kept. Where that leaves
// none, the list is empty and the loops over it make no comparison.
std::vector<VectorSet> WiderSets()
{
    std::vector<VectorSet> sets;
    for (VectorSet set : {VectorSet::Sse2, VectorSet::Avx2})
        if (int(set) <= int(imaging::resample::WidestVectorSet()))
            sets.push_back(set);
    return sets;
}

// `count` weights of a sharpening kernel (negative lobes, as the cubic's) summing to exactly
// one, so that the sums overshoot both ends on hard edges.
std::vector<int16_t> KernelWeights(uint32_t count, std::mt19937& random)
{
    // The phase moves the centre by up to half a tap around the middle of the filter, so the
    // weights are seldom the same from either end. For 4 taps the middle is 1.5 and the centre
    // falls between 1 and 2.
    std::uniform_real_distribution<double> phase(0, 1);
    const double centre = (count - 1) / 2.0 + phase(random) - 0.5;
    std::vector<double> shape(count);
    double sum = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Scaled so that the whole filter spans 3 units of t. No tap lies further than count / 2
        // from the centre, so t stays at or below 1.5: the outer taps of longer filters land in
        // the negative lobe between 1 and 2, which is what makes sums overshoot.
        const double t = std::fabs(k - centre) * 3 / count;
        shape[k] = t < 1 ? 1.5 * t * t * t - 2.5 * t * t + 1
                         : (t < 2 ? -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2 : 0);
        sum += shape[k];
    }
    // Each weight is the difference of two rounded running totals, so rounding errors do not add
    // up and the weights telescope to the last total. With a one of 100 and three equal shares the
    // totals are 33, 67 and 100, and the weights 33, 34 and 33.
    std::vector<int16_t> weights(count);
    double running = 0;
    int done = 0;
    for (uint32_t k = 0; k < count; ++k) {
        running += shape[k] / sum;
        // The last total is set, not rounded, so that floating-point error in `running` cannot
        // make the sum miss kWeightOne.
        const int upTo = k + 1 == count ? imaging::resample::kWeightOne
                                        : int(std::lround(running * imaging::resample::kWeightOne));
        weights[k] = int16_t(upTo - done);
        done = upTo;
    }
    return weights;
}

// Hard edges: runs of 0 and 255 with some noise between.
uint8_t EdgySample(std::mt19937& random)
{
    // Of eight equally likely values three give 0, three give 255 and two give an arbitrary byte.
    const uint32_t r = random() % 8;
    return r < 3 ? 0 : r < 6 ? 255 : uint8_t(random());
}

// Checks both column filters: bytes to 16-bit samples, and 16-bit samples to clamped bytes. The
// plain result is worked out once for each size and every wider set must equal it exactly, with no
// tolerance.
TEST(ResampleKernels, ColumnsGiveThePlainSamplesInEverySet)
{
    // A fixed seed, so that a failure comes back with the same data on the next run.
    std::mt19937 random(7);
    for (uint32_t count = 2; count <= 12; count += 2)
        for (size_t bytes : {1, 7, 15, 16, 17, 31, 32, 33, 47, 100, 1027}) {
            SCOPED_TRACE(testing::Message() << count << " rows of " << bytes);
            // Both tables get their full size here and are not resized later, which keeps the row
            // pointers gathered below valid.
            std::vector<std::vector<uint8_t>> bytesIn(count, std::vector<uint8_t>(bytes));
            std::vector<std::vector<int16_t>> samplesIn(count, std::vector<int16_t>(bytes));
            std::vector<const uint8_t*> byteRows;
            std::vector<const int16_t*> sampleRows;
            for (uint32_t k = 0; k < count; ++k) {
                for (size_t x = 0; x < bytes; ++x) {
                    bytesIn[k][x] = EdgySample(random);
                    // Six fraction bits: 255 becomes 16320, which still fits a signed 16-bit
                    // sample.
                    samplesIn[k][x] = int16_t(EdgySample(random) << 6);
                }
                byteRows.push_back(bytesIn[k].data());
                sampleRows.push_back(samplesIn[k].data());
            }
            std::vector<int16_t> w = KernelWeights(count, random);
            // Writing the first half through the reverse iterator mirrors it onto the second: {a,
            // b, c, d} becomes {a, b, b, a}. The sum may then differ from kWeightOne, which does
            // no harm here because the sets are compared only with each other.
            if (count % 4 == 0 && bytes % 2 == 0)  // the same from either end, as when halving
                std::copy(w.begin(), w.begin() + count / 2, w.rbegin());
            std::vector<int16_t> plainSamples(bytes), samples(bytes);
            std::vector<uint8_t> plainBytes(bytes), outBytes(bytes);
            imaging::resample::FilterColumns(VectorSet::Plain, byteRows.data(), w.data(), count,
                                             bytes, plainSamples.data());
            imaging::resample::FilterColumns16(VectorSet::Plain, sampleRows.data(), w.data(), count,
                                               bytes, plainBytes.data());
            for (VectorSet set : WiderSets()) {
                SCOPED_TRACE(int(set));
                imaging::resample::FilterColumns(set, byteRows.data(), w.data(), count, bytes,
                                                 samples.data());
                EXPECT_EQ(samples, plainSamples);
                imaging::resample::FilterColumns16(set, sampleRows.data(), w.data(), count, bytes,
                                                   outBytes.data());
                EXPECT_EQ(outBytes, plainBytes);
            }
        }
}

// Checks the row filters, where each output pixel has its own start, tap count and weights, over
// three interleaved channels. MarkHalving is not called, so the filter's halving range keeps its
// defaults.
TEST(ResampleKernels, RowsGiveThePlainPixelsInEverySet)
{
    std::mt19937 random(11);
    for (uint32_t taps = 2; taps <= 14; taps += 2)
        for (uint32_t width : {1, 2, 3, 5, 8, 33}) {
            SCOPED_TRACE(testing::Message() << width << " pixels of up to " << taps << " taps");
            // Always at least `taps` pixels, so that even the longest entry finds room in the
            // narrowest row.
            const uint32_t srcPixels = width * 2 + taps;
            // As the resampler lays it out: 8 samples of slack past the last pixel read.
            std::vector<int16_t> in(size_t{srcPixels} * 3 + 8);
            for (int16_t& s : in)
                s = int16_t(EdgySample(random) << 6);
            AxisFilter f;
            // Entry i's weights start at i * stride. With two slots more than the largest tap
            // count, each entry is followed by zeros up to the next one.
            f.stride = taps + 2;
            f.weights.assign(size_t{width} * f.stride, 0);
            for (uint32_t i = 0; i < width; ++i) {
                // Entries of fewer taps too, as at the picture's edges.
                const uint32_t count = 2 + 2 * (random() % (taps / 2));
                // The last start allowed is srcPixels - count, so no entry reads past the last
                // pixel. With 6 source pixels and 4 taps, starts run from 0 to 2 and the furthest
                // pixel read is 5.
                f.first.push_back(uint32_t(random() % (srcPixels - count + 1)));
                f.count.push_back(count);
                const std::vector<int16_t> w = KernelWeights(count, random);
                std::copy(w.begin(), w.end(), f.weights.begin() + size_t{i} * f.stride);
            }
            std::vector<uint8_t> plainBytes(size_t{width} * 3), outBytes(plainBytes.size());
            std::vector<int16_t> plainSamples(size_t{width} * 3), samples(plainSamples.size());
            std::vector<int16_t> spare;
            imaging::resample::FilterRowToBytes(VectorSet::Plain, in.data(), f, width,
                                                plainBytes.data(), spare);
            imaging::resample::FilterRowToSamples(VectorSet::Plain, in.data(), f, width,
                                                  plainSamples.data());
            for (VectorSet set : WiderSets()) {
                SCOPED_TRACE(int(set));
                imaging::resample::FilterRowToBytes(set, in.data(), f, width, outBytes.data(),
                                                    spare);
                EXPECT_EQ(outBytes, plainBytes);
                imaging::resample::FilterRowToSamples(set, in.data(), f, width, samples.data());
                EXPECT_EQ(samples, plainSamples);
            }
        }
}

// Halving: the entries away from the edges read the same weights from every second pixel,
// the edges' entries differ, as the edge repetition makes them.
TEST(ResampleKernels, HalvingRowsGiveThePlainPixelsInEverySet)
{
    std::mt19937 random(13);
    for (uint32_t taps = 2; taps <= 12; taps += 2)
        for (uint32_t width : {9, 10, 14, 15, 40, 203}) {
            SCOPED_TRACE(testing::Message() << width << " pixels of " << taps << " taps");
            // The last inner entry starts at 2 * width - 5 and reads `taps` pixels, which ends
            // inside this length.
            const uint32_t srcPixels = width * 2 + taps + 2;
            std::vector<int16_t> in(size_t{srcPixels} * 3 + 8);
            for (int16_t& s : in)
                s = int16_t(EdgySample(random) << 6);
            AxisFilter f;
            f.stride = taps + 2;
            f.weights.assign(size_t{width} * f.stride, 0);
            const std::vector<int16_t> inner = KernelWeights(taps, random);
            for (uint32_t i = 0; i < width; ++i) {
                // The first two and last two entries get random starts, counts and weights, so a
                // filter that applied the inner pattern to them would give other pixels.
                const bool edge = i < 2 || i + 2 >= width;
                const uint32_t count = edge ? 2 + 2 * (random() % (taps / 2)) : taps;
                // Inner entries step two source pixels for each output pixel: entry 2 starts at 5,
                // entry 3 at 7.
                f.first.push_back(edge ? uint32_t(random() % (srcPixels - count + 1)) : 2 * i + 1);
                f.count.push_back(count);
                const std::vector<int16_t> w = edge ? KernelWeights(count, random) : inner;
                std::copy(w.begin(), w.end(), f.weights.begin() + size_t{i} * f.stride);
            }
            imaging::resample::MarkHalving(f);
            // The marked range has to take in every inner entry, though it may reach into the
            // edges. Without these two checks the comparison below could pass with no halving
            // range marked at all.
            ASSERT_LE(f.halvingFrom, 2u);
            ASSERT_GE(f.halvingTo, width - 2);
            std::vector<uint8_t> plain(size_t{width} * 3), out(plain.size());
            std::vector<int16_t> spare;
            imaging::resample::FilterRowToBytes(VectorSet::Plain, in.data(), f, width, plain.data(),
                                                spare);
            for (VectorSet set : WiderSets()) {
                SCOPED_TRACE(int(set));
                imaging::resample::FilterRowToBytes(set, in.data(), f, width, out.data(), spare);
                EXPECT_EQ(out, plain);
            }
        }
}

}  // namespace
