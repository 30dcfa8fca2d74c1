// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and checking the conversion settings as typed, and the confirmation summary.
#include "core/convert/convert_params.h"

#include <strings.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <locale.h>

#include "imaging/format_registry.h"
#include "imaging/limits.h"

// Text becomes settings in two ways. The factor and pixel-size setters read leniently, so that
// unreadable text becomes 0 and their range check then refuses it, while the readers that return
// bool demand a full match and leave their output untouched on failure. The summary functions go
// the other way, from filled settings to text. The one thing they share is a C locale, used
// wherever a decimal point is read or printed.
const char* const kInvalidFactorMessage = "Invalid Size factor!";
const char* const kInvalidSizeMessage = "Invalid Pixel width or height!";

namespace {

// The classic C locale, made once: strtod must not follow whatever locale the window has set.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return classic;
}

}  // namespace

// Text after the number is ignored, so "0.5x" reads as 0.5.
double ReadDecimalNumber(const std::string& text)
{
    // A successful strtod leaves errno as it was, so an old ERANGE would otherwise make a good
    // number read as none.
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, ClassicLocale());
    if (end == text.c_str() || errno == ERANGE)
        return 0;  // no number, or one beyond a double: read as none
    return value;
}

// Reads the leading digits only: "640px" gives 640 and "12.5" gives 12.
long ReadWholeNumber(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return 0;  // the fields hold 32-bit numbers: a larger one reads as none
    return static_cast<long>(value);
}

// With the tolerance 0.0999995 passes and 0.09 does not. The 0 that stands for unreadable text
// fails the lower bound, and a NaN fails both comparisons.
bool IsFactorInRange(double factor)
{
    // Written as differences so that a factor typed as "0.1" or "10" passes however it rounds.
    return factor - 0.1 >= -1e-6 && factor - 10 <= 1e-6;
}

// The parameters are changed even when the factor is refused, so a caller must not go on with them
// after a failure.
imaging::Status SetSizeFactor(ConvertParams& params, const std::string& factorText)
{
    params.m_useFactor = true;
    params.m_factor = ReadDecimalNumber(factorText);
    if (!IsFactorInRange(params.m_factor))
        return imaging::Status::Fail(imaging::ErrorCode::Invalid, kInvalidFactorMessage);
    return imaging::Status::Ok();
}

imaging::Status SetPixelSize(ConvertParams& params, const std::string& widthText,
                             const std::string& heightText, bool keepAspect)
{
    params.m_useFactor = false;
    params.m_width = ReadWholeNumber(widthText);
    params.m_height = ReadWholeNumber(heightText);
    params.m_keepAspect = keepAspect;
    // Both sides must be at least 1 even when the aspect ratio is kept.
    if (params.m_width < 1 || params.m_height < 1)
        return imaging::Status::Fail(imaging::ErrorCode::Invalid, kInvalidSizeMessage);
    return imaging::Status::Ok();
}

bool ReadPixelCount(const std::string& text, uint32_t& pixels)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Unlike ReadWholeNumber, the number must reach the end of the text: "640px" is refused here.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 1 ||
        value > long(imaging::kMaxSide))
        return false;
    pixels = uint32_t(value);
    return true;
}

bool ReadMegapixels(const std::string& text, double& megapixels)
{
    // Ten thousand megapixels is far past the pixel cap already.
    constexpr double kMostMegapixels = 1e4;
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, ClassicLocale());
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too.
    if (text.empty() || *end != '\0' || errno != 0 || !(value > 0 && value <= kMostMegapixels))
        return false;
    megapixels = value;
    return true;
}

std::string TrimWatermark(std::string watermark)
{
    const char* const space = " \t\n\v\f\r";
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    watermark.erase(watermark.find_last_not_of(space) + 1);
    watermark.erase(0, watermark.find_first_not_of(space));
    return watermark;
}

bool ReadAlignWord(std::string_view word, WatermarkAlign& align)
{
    // strcasecmp needs a terminated string, which a string_view does not promise.
    const std::string copy(word);
    for (size_t a = 0; a < std::size(kAlignWords); ++a) {
        if (strcasecmp(copy.c_str(), kAlignWords[a]) == 0) {
            // The index in the table is the enum's value, so kAlignWords must keep the order of
            // WatermarkAlign.
            align = static_cast<WatermarkAlign>(a);
            return true;
        }
    }
    return false;
}

// Works as ReadAlignWord does but on kPlaceWords, whose order must match the same enum.
bool ReadPlaceWord(std::string_view word, WatermarkAlign& align)
{
    const std::string copy(word);
    for (size_t a = 0; a < std::size(kPlaceWords); ++a) {
        if (strcasecmp(copy.c_str(), kPlaceWords[a]) == 0) {
            align = static_cast<WatermarkAlign>(a);
            return true;
        }
    }
    return false;
}

imaging::Status ReadOutputFormat(std::string_view word, const imaging::FormatRow*& format)
{
    // On failure `format` is left null, not at its earlier value.
    format = imaging::FindOutputFormat(word);
    if (format)
        return imaging::Status::Ok();
    std::string words;
    for (std::string_view w : imaging::OutputFormatWords())
        words += (words.empty() ? "" : ", ") + std::string(w);
    // A word that names a known format by its extension, but not an output format, gets a hint in
    // the message.
    const imaging::FormatRow* known = imaging::FindFormatByExtension(word);
    return imaging::Status::Fail(imaging::ErrorCode::Invalid,
                                 "unknown format '" + std::string(word) + "'" +
                                     (known ? " (it is read, not written)" : "") + "; use one of " +
                                     words);
}

std::string_view GetFormatWord(const ConvertParams& params)
{
    return params.m_format ? params.m_format->outputWord : std::string_view();
}

std::string GetSizeSummary(const ConvertParams& params)
{
    char line[160];
    const SizeChoice& size = params.m_size;
    // Outside Classic mode the factor, width and height fields are not looked at.
    if (size.mode != SizeMode::Classic) {
        const std::string box =
            std::to_string(size.boxWidth) + " x " + std::to_string(size.boxHeight) + " (px)";
        switch (size.mode) {
        case SizeMode::LongSide:
            return "Size : long side " + std::to_string(size.side) + " (px)";
        case SizeMode::ShortSide:
            return "Size : short side " + std::to_string(size.side) + " (px)";
        case SizeMode::Width:
            return "Size : width " + std::to_string(size.side) + " (px)";
        case SizeMode::Height:
            return "Size : height " + std::to_string(size.side) + " (px)";
        case SizeMode::Fit:
            return "Size : fit into " + box;
        case SizeMode::Fill:
            return "Size : fill " + box + ", crop " + kCropWords[int(size.crop)];
        case SizeMode::Pad:
            return "Size : pad to " + box;
        default: {
            // uselocale changes the calling thread only, and the previous locale is put back
            // before returning so that its other formatting is unaffected.
            const locale_t previous = uselocale(ClassicLocale());
            std::snprintf(line, sizeof line, "Size : %g megapixels", size.megapixels);
            uselocale(previous);
            return line;
        }
        }
    }
    if (params.m_useFactor) {
        // Always a decimal point, whatever locale the window has set.
        const locale_t previous = uselocale(ClassicLocale());
        // A factor of 0.5 prints as 50.00%.
        std::snprintf(line, sizeof line, "Size : %.2f%% of orginal size", params.m_factor * 100);
        uselocale(previous);
        return line;
    }
    std::snprintf(line, sizeof line, "Size :  %ld x %ld (px)", params.m_width, params.m_height);
    std::string summary = line;
    if (params.m_keepAspect)
        summary += ",keep aspect ratio";
    return summary;
}

std::string GetConfirmSummary(const ConvertParams& params)
{
    // With no format chosen the word is empty and the format line ends after its colon.
    return "Start Convert With Parameters\n\nFormat : " + std::string(GetFormatWord(params)) +
           "\n" + GetSizeSummary(params) + "\n";
}
