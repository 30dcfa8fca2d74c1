// SPDX-License-Identifier: GPL-3.0-or-later
// The size modes' arithmetic, the smart crop and the canvas.
#include "core/convert/picture_size.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every new mode rounds a side to the nearest whole pixel, halves up, and never below 1.
int64_t RoundSide(double side)
{
    return std::max<int64_t>(1, static_cast<int64_t>(side + 0.5));
}

// Where a window of `canvas` pixels starts along an axis of `length`: cropped by the anchor's
// share of what is too much (0 start, 1 half, 2 end), or centred where the picture is smaller.
int64_t AxisOffset(int64_t length, int64_t canvas, int share)
{
    if (length <= canvas)
        return (canvas - length) / 2;
    return -((length - canvas) * share / 2);
}

void AnchorShares(CropAnchor anchor, int& x, int& y)
{
    x = 1;
    y = 1;
    switch (anchor) {
    case CropAnchor::Top:
        y = 0;
        break;
    case CropAnchor::Bottom:
        y = 2;
        break;
    case CropAnchor::Left:
        x = 0;
        break;
    case CropAnchor::Right:
        x = 2;
        break;
    case CropAnchor::TopLeft:
        x = y = 0;
        break;
    case CropAnchor::TopRight:
        x = 2;
        y = 0;
        break;
    case CropAnchor::BottomLeft:
        x = 0;
        y = 2;
        break;
    case CropAnchor::BottomRight:
        x = y = 2;
        break;
    default:
        break;
    }
}

}  // namespace

void GetTargetSize(const ConvertParams& params, int64_t width, int64_t height, int64_t& newWidth,
                   int64_t& newHeight)
{
    if (params.m_useFactor) {
        // Truncating x + 0.5 rounds halves up: 101 x 0.5 gives 51.
        newWidth = static_cast<int64_t>(width * params.m_factor + 0.5);
        newHeight = static_cast<int64_t>(height * params.m_factor + 0.5);
    } else if (!params.m_keepAspect) {
        newWidth = params.m_width;
        newHeight = params.m_height;
    } else {
        // The ratios are single precision on purpose: the chosen side then comes out as the
        // box's side, and the other one rounds the same way every time.
        const float rx = static_cast<float>(static_cast<double>(params.m_width) / width);
        const float ry = static_cast<float>(static_cast<double>(params.m_height) / height);
        const double scale = rx < ry ? rx : ry;
        newWidth = static_cast<int64_t>(width * scale + 0.5);
        newHeight = static_cast<int64_t>(height * scale + 0.5);
    }
}

SizePlan PlanSize(const ConvertParams& params, int64_t width, int64_t height)
{
    SizePlan plan;
    plan.width = width;
    plan.height = height;
    const SizeChoice& size = params.m_size;
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    int64_t newWidth = width;
    int64_t newHeight = height;
    switch (size.mode) {
    case SizeMode::Classic:
        GetTargetSize(params, width, height, newWidth, newHeight);
        // A side below 1 or an unchanged size means "leave it", as it always has.
        if (newWidth < 1 || newHeight < 1) {
            newWidth = width;
            newHeight = height;
        }
        break;
    case SizeMode::LongSide:
    case SizeMode::ShortSide: {
        const bool wide = (width >= height) == (size.mode == SizeMode::LongSide);
        const double scale = size.side / (wide ? w : h);
        newWidth = wide ? size.side : RoundSide(w * scale);
        newHeight = wide ? RoundSide(h * scale) : size.side;
        break;
    }
    case SizeMode::Width:
        newWidth = size.side;
        newHeight = RoundSide(h * size.side / w);
        break;
    case SizeMode::Height:
        newHeight = size.side;
        newWidth = RoundSide(w * size.side / h);
        break;
    case SizeMode::Fit:
    case SizeMode::Pad: {
        ConvertParams fit;
        fit.m_useFactor = false;
        fit.m_keepAspect = true;
        fit.m_width = size.boxWidth;
        fit.m_height = size.boxHeight;
        GetTargetSize(fit, width, height, newWidth, newHeight);
        newWidth = std::clamp<int64_t>(newWidth, 1, size.boxWidth);
        newHeight = std::clamp<int64_t>(newHeight, 1, size.boxHeight);
        break;
    }
    case SizeMode::Fill: {
        const double scale = std::max(size.boxWidth / w, size.boxHeight / h);
        newWidth = std::max<int64_t>(size.boxWidth, RoundSide(w * scale));
        newHeight = std::max<int64_t>(size.boxHeight, RoundSide(h * scale));
        break;
    }
    case SizeMode::Megapixels: {
        // Rounded down on both sides, so the product stays within the limit (unless a side
        // of 1 is all that is left of it).
        const double limit = std::floor(size.megapixels * 1e6);
        const double scale = std::sqrt(limit / (w * h));
        newWidth = std::max<int64_t>(1, static_cast<int64_t>(w * scale));
        newHeight = std::max<int64_t>(1, static_cast<int64_t>(h * scale));
        // A side raised to 1 takes pixels from the other: the limit holds, the aspect gives.
        const int64_t most = std::max<int64_t>(1, static_cast<int64_t>(limit));
        if (newWidth * newHeight > most) {
            if (newWidth == 1)
                newHeight = most;
            else
                newWidth = std::max<int64_t>(1, most / newHeight);
        }
        break;
    }
    }
    if (params.m_shrinkOnly && (newWidth > width || newHeight > height)) {
        newWidth = width;
        newHeight = height;
    }
    plan.resize = newWidth != width || newHeight != height;
    plan.width = newWidth;
    plan.height = newHeight;
    plan.canvasWidth = newWidth;
    plan.canvasHeight = newHeight;
    if (size.mode == SizeMode::Fill || size.mode == SizeMode::Pad) {
        plan.canvasWidth = size.boxWidth;
        plan.canvasHeight = size.boxHeight;
        int shareX = 1, shareY = 1;
        AnchorShares(size.mode == SizeMode::Fill ? size.crop : CropAnchor::Centre, shareX, shareY);
        plan.x = AxisOffset(newWidth, plan.canvasWidth, shareX);
        plan.y = AxisOffset(newHeight, plan.canvasHeight, shareY);
    }
    return plan;
}

void SmartCropOffset(const imaging::Image& picture, int64_t canvasWidth, int64_t canvasHeight,
                     int64_t& x, int64_t& y)
{
    const int64_t width = picture.Width();
    const int64_t height = picture.Height();
    if (!picture.IsValid())
        return;
    // Edge energy: how much each pixel differs from its right and lower neighbours, summed
    // per column and per row (green stands for brightness).
    std::vector<uint64_t> columns(size_t(width), 0), rows(size_t(height), 0);
    for (int64_t row = 0; row + 1 < height; ++row) {
        const uint8_t* line = picture.Row(uint32_t(row));
        const uint8_t* below = picture.Row(uint32_t(row + 1));
        for (int64_t col = 0; col + 1 < width; ++col) {
            const int g = line[col * 3 + 1];
            const uint64_t energy =
                uint64_t(std::abs(g - line[(col + 1) * 3 + 1]) + std::abs(g - below[col * 3 + 1]));
            columns[size_t(col)] += energy;
            rows[size_t(row)] += energy;
        }
    }
    // The window of the canvas's length whose sum is largest; the first of equals.
    auto best = [](const std::vector<uint64_t>& energy, int64_t window) {
        const int64_t length = int64_t(energy.size());
        uint64_t sum = 0;
        for (int64_t i = 0; i < window; ++i)
            sum += energy[size_t(i)];
        uint64_t bestSum = sum;
        int64_t bestStart = 0;
        for (int64_t start = 1; start + window <= length; ++start) {
            sum += energy[size_t(start + window - 1)] - energy[size_t(start - 1)];
            if (sum > bestSum) {
                bestSum = sum;
                bestStart = start;
            }
        }
        return -bestStart;
    };
    if (width > canvasWidth)
        x = best(columns, canvasWidth);
    if (height > canvasHeight)
        y = best(rows, canvasHeight);
}

imaging::Status PlaceOnCanvas(imaging::Image& picture, const SizePlan& plan,
                              imaging::Rgb background, uint8_t alpha)
{
    if (plan.canvasWidth == picture.Width() && plan.canvasHeight == picture.Height() &&
        plan.x == 0 && plan.y == 0)
        return imaging::Status::Ok();
    // A background shows only where the picture does not cover the canvas.
    const bool covered = plan.x <= 0 && plan.y <= 0 &&
                         picture.Width() + plan.x >= plan.canvasWidth &&
                         picture.Height() + plan.y >= plan.canvasHeight;
    const bool withAlpha = picture.HasAlpha() || (alpha != 255 && !covered);
    imaging::Image canvas;
    if (imaging::Status s =
            canvas.Allocate(uint32_t(plan.canvasWidth), uint32_t(plan.canvasHeight), withAlpha);
        !s)
        return s;
    for (uint32_t row = 0; row < canvas.Height(); ++row) {
        uint8_t* line = canvas.Row(row);
        for (uint32_t col = 0; col < canvas.Width(); ++col) {
            line[col * 3] = background.r;
            line[col * 3 + 1] = background.g;
            line[col * 3 + 2] = background.b;
        }
        if (withAlpha)
            std::memset(canvas.AlphaRow(row), alpha, canvas.Width());
    }
    // The part of the picture the canvas shows: whole pixels, nothing resampled.
    const int64_t fromX = std::max<int64_t>(0, -plan.x);
    const int64_t fromY = std::max<int64_t>(0, -plan.y);
    const int64_t toX = std::max<int64_t>(0, plan.x);
    const int64_t toY = std::max<int64_t>(0, plan.y);
    const int64_t columns = std::min<int64_t>(picture.Width() - fromX, plan.canvasWidth - toX);
    const int64_t rows = std::min<int64_t>(picture.Height() - fromY, plan.canvasHeight - toY);
    for (int64_t row = 0; row < rows && columns > 0; ++row) {
        std::memcpy(canvas.Row(uint32_t(toY + row)) + toX * 3,
                    picture.Row(uint32_t(fromY + row)) + fromX * 3, size_t(columns) * 3);
        if (withAlpha) {
            uint8_t* to = canvas.AlphaRow(uint32_t(toY + row)) + toX;
            if (picture.HasAlpha())
                std::memcpy(to, picture.AlphaRow(uint32_t(fromY + row)) + fromX, size_t(columns));
            else
                std::memset(to, 255, size_t(columns));
        }
    }
    canvas.Meta() = std::move(picture.Meta());
    picture = std::move(canvas);
    return imaging::Status::Ok();
}
