// SPDX-License-Identifier: GPL-3.0-or-later
// Where the test files are, and small helpers around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/image.h"

namespace testsupport {

// The tests/data folder of the source tree.
std::string DataPath(const std::string& relative);

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);

// What a shell command prints on its standard output (its errors are left out).
std::string CommandOutput(const std::string& command);

// Reads an 8-bit RGBA PNG with libpng alone (independent of our codecs) into RGBA bytes.
bool ReadReferencePng(const std::string& path, uint32_t& width, uint32_t& height,
                      std::vector<uint8_t>& rgba);

// A picture of the given size whose pixels follow a fixed, position-dependent pattern.
imaging::Image PatternImage(uint32_t width, uint32_t height, bool withAlpha);

// Largest channel difference between two pictures of one size (alpha 255 where absent);
// -1 when their sizes differ.
int MaxDifference(const imaging::Image& a, const imaging::Image& b, bool compareAlpha);

// A copy of `picture` in sRGB's colours, whatever profile it came with; fails the test when
// the copy cannot be made.
imaging::Image InSrgb(const imaging::Image& picture);

// Mean difference of the colour channels of two pictures of one size: how far a lossy file
// strays as a whole, where single pixels on an edge may stray far. -1 when the sizes differ.
double MeanDifference(const imaging::Image& a, const imaging::Image& b);

}  // namespace testsupport

// Checks that a Status failed with the given code and a message starting with `prefix`.
#define EXPECT_STATUS(expr, code, prefix)                                                          \
    do {                                                                                           \
        const imaging::Status status_ = (expr);                                                    \
        EXPECT_FALSE(static_cast<bool>(status_));                                                  \
        EXPECT_EQ(status_.Code(), (code)) << status_.Message();                                    \
        EXPECT_EQ(status_.Message().rfind((prefix), 0), 0u) << status_.Message();                  \
    } while (0)

#define EXPECT_OK(expr)                                                                            \
    do {                                                                                           \
        const imaging::Status status_ = (expr);                                                    \
        EXPECT_TRUE(static_cast<bool>(status_)) << status_.Message();                              \
    } while (0)

#define ASSERT_OK(expr)                                                                            \
    do {                                                                                           \
        const imaging::Status status_ = (expr);                                                    \
        ASSERT_TRUE(static_cast<bool>(status_)) << status_.Message();                              \
    } while (0)
