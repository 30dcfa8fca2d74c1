// SPDX-License-Identifier: GPL-3.0-or-later
// Preset files: the key table, reading and writing their text, and the files themselves.
#include "core/convert/preset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <strings.h>

#include "imaging/format_registry.h"
#include "imaging/safe_file.h"

namespace {

using Options = imaging::EncodeOptions;

imaging::Status Invalid(std::string why)
{
    return imaging::Status::Fail(imaging::ErrorCode::Invalid, std::move(why));
}

// Changes a to z only, whatever the locale; other bytes pass through.
std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// Dropping '\r' lets a file with Windows line ends read like any other. '\n' needs no mention
// because ReadPreset has already split on it.
std::string Trim(std::string_view text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(start, end - start + 1));
}

// The whole text must be the number: "12x" is refused because end stops at the 'x'. errno is
// cleared first since strtol sets it only on overflow. value is overwritten even on failure, so
// callers read into a local.
bool ReadWhole(const std::string& text, long low, long high, long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno != ERANGE && value >= low && value <= high;
}

// strtod also takes words such as "inf" and "nan", which isfinite refuses. As in ReadWhole, value
// is overwritten even when the text is refused.
bool ReadReal(const std::string& text, double& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

// Leaves flag as it was when the text is neither "0" nor "1".
bool ReadFlag(const std::string& text, bool& flag)
{
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

// Splits at the first x: "800x600" gives 800 and 600. The width may already be stored when the
// height is refused, so a reader that must keep its old size, like SIZE, reads into locals first.
bool ReadBoxText(const std::string& text, uint32_t& width, uint32_t& height)
{
    const size_t by = text.find_first_of("xX");
    return by != std::string::npos && ReadPixelCount(text.substr(0, by), width) &&
           ReadPixelCount(text.substr(by + 1), height);
}

// A negative alpha means six digits without an alpha part.
std::string Hex(const imaging::Rgb& colour, int alpha = -1)
{
    char text[16];
    if (alpha >= 0)
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", colour.r, colour.g, colour.b, alpha);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

// "#rrggbb" (or "rrggbb") and, when `alpha` is given, "#rrggbbaa".
bool ReadHex(const std::string& text, imaging::Rgb& colour, uint8_t* alpha)
{
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // Checking each digit beforehand matters because strtoul would also take spaces, a sign or
    // "0x", and would stop quietly at a bad character.
    if ((hex.size() != 6 && !(alpha && hex.size() == 8)) ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    // With eight digits the colour sits one byte higher: "#11223380" gives red 0x11 from value >>
    // 24, green 0x22, blue 0x33, and alpha 0x80 from the lowest byte. With six digits the shifts
    // are 16, 8 and 0, and alpha becomes 255.
    const int shift = hex.size() == 8 ? 8 : 0;
    colour = {uint8_t(value >> (16 + shift)), uint8_t(value >> (8 + shift)),
              uint8_t(value >> shift)};
    if (alpha)
        *alpha = shift ? uint8_t(value) : 255;
    return true;
}

// Keeps six significant digits and drops trailing zeros: 2.50 is written as 2.5, and 1234.567 as
// 1234.57.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The template as a person would type it.
std::string TemplateText(const NameTemplate& names)
{
    std::string text;
    for (const NameTemplate::Piece& piece : names.pieces) {
        switch (piece.field) {
        case NameTemplate::Field::Text:
            text += piece.text;
            break;
        case NameTemplate::Field::Name:
            text += "{name}";
            break;
        case NameTemplate::Field::Number:
            // A width of 3 gives {n:3}; a width of 0 means no padding was asked for and gives the
            // plain {n}.
            text += piece.width > 0 ? "{n:" + std::to_string(piece.width) + "}" : "{n}";
            break;
        case NameTemplate::Field::Width:
            text += "{width}";
            break;
        case NameTemplate::Field::Height:
            text += "{height}";
            break;
        case NameTemplate::Field::Date:
            text += "{date}";
            break;
        case NameTemplate::Field::Format:
            text += "{format}";
            break;
        }
    }
    // {name} alone is the default, so it turns into the empty value that WritePreset leaves out.
    return text == "{name}" ? std::string() : text;
}

// One row of a key's word table. The row order matters: WordOf takes the first row as the default.
template <class Value> struct Word {
    const char* word;
    Value value;
};

// The words of a key, its default first (an empty word: the default, never written).
const Word<MetadataChoice> kMetadata[] = {{"all", MetadataChoice::KeepAll},
                                          {"personal", MetadataChoice::RemovePersonal},
                                          {"none", MetadataChoice::RemoveAll}};
const Word<Overwrite> kExisting[] = {{"replace", Overwrite::Always},
                                     {"number", Overwrite::Rename},
                                     {"skip", Overwrite::Never},
                                     {"ask", Overwrite::Ask}};
// The empty first word stands for a default that has no word of its own; ReadWordOf cannot match
// it and WordsOf does not offer it.
const Word<Options::Progressive> kProgressive[] = {{"", Options::Progressive::Default},
                                                   {"yes", Options::Progressive::Yes},
                                                   {"no", Options::Progressive::No}};
const Word<Options::Subsampling> kSubsampling[] = {{"", Options::Subsampling::Default},
                                                   {"420", Options::Subsampling::S420},
                                                   {"422", Options::Subsampling::S422},
                                                   {"444", Options::Subsampling::S444}};
const Word<Options::TiffCompression> kCompression[] = {
    {"none", Options::TiffCompression::None},
    {"lzw", Options::TiffCompression::Lzw},
    {"deflate", Options::TiffCompression::Deflate},
    {"jpeg", Options::TiffCompression::Jpeg}};
const Word<SizeMode> kSizeModes[] = {
    {"", SizeMode::Classic},    {"long", SizeMode::LongSide}, {"short", SizeMode::ShortSide},
    {"width", SizeMode::Width}, {"height", SizeMode::Height}, {"fit", SizeMode::Fit},
    {"fill", SizeMode::Fill},   {"pad", SizeMode::Pad},       {"megapixels", SizeMode::Megapixels},
};

const Word<MarkEdge> kEdges[] = {
    {"none", MarkEdge::None}, {"outline", MarkEdge::Outline}, {"shadow", MarkEdge::Shadow}};
const Word<MarkTile> kTiles[] = {
    {"none", MarkTile::None}, {"straight", MarkTile::Straight}, {"diagonal", MarkTile::Diagonal}};
// Holds only the places on an edge. The corners and the centre have their words under ALIGN,
// though both keys store into m_align.
const Word<WatermarkAlign> kEdgePlaces[] = {{"", ALIGN_TOP_LEFT},
                                            {"top", ALIGN_TOP},
                                            {"bottom", ALIGN_BOTTOM},
                                            {"left", ALIGN_LEFT},
                                            {"right", ALIGN_RIGHT}};

// Builds the list for error messages and skips empty words, so kProgressive gives "yes, no".
template <class Value, size_t N> std::string WordsOf(const Word<Value> (&words)[N])
{
    std::string joined;
    for (const auto& w : words)
        if (*w.word)
            joined += (joined.empty() ? "" : ", ") + std::string(w.word);
    return joined;
}

// Letter case does not matter. value stays untouched when no word matches, which is why the
// readers below put the default in first.
template <class Value, size_t N>
bool ReadWordOf(const Word<Value> (&words)[N], const std::string& text, Value& value)
{
    for (const auto& w : words) {
        if (*w.word && strcasecmp(w.word, text.c_str()) == 0) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// Gives an empty string for the default as well as for a value the table does not hold. For
// kMetadata, KeepAll gives "" and RemoveAll gives "none".
template <class Value, size_t N> std::string WordOf(const Word<Value> (&words)[N], Value value)
{
    for (const auto& w : words)
        if (w.value == value)
            return w.value == words[0].value ? std::string() : w.word;
    return std::string();
}

// Decides both when SIDE is written and when CheckOutputSettings demands it, so the two cannot
// disagree. TakesBox does the same for BOX.
bool TakesSide(SizeMode mode)
{
    return mode == SizeMode::LongSide || mode == SizeMode::ShortSide || mode == SizeMode::Width ||
           mode == SizeMode::Height;
}

bool TakesBox(SizeMode mode)
{
    return mode == SizeMode::Fit || mode == SizeMode::Fill || mode == SizeMode::Pad;
}

// One key: where it belongs, how a value is read into the settings (false: the value is not
// one it takes; `accepted` says what is), and its value in the settings (empty: the default,
// not written).
struct Key {
    // Must be in capitals, because FindKey compares it with the upper-case form of the key it is
    // given.
    const char* name;
    // Output keys start from their defaults in each section, Shared keys are inherited from the
    // top, and TopOnly keys count only there.
    PresetKeyKind kind;
    // Completes the message "KEY takes ..., not '...'", so it has to read well after "takes".
    std::string accepted;
    // An empty text must be taken as a return to the default: ResetOutputKeys, a bare "KEY=" line
    // and FollowSharedKeys all depend on it. A refused value may still have changed the settings,
    // since many readers store the default first.
    std::function<bool(ConvertParams&, const std::string&)> read;
    // The text has to be one that read takes back, since saved presets and FollowSharedKeys pass
    // it there.
    std::function<std::string(const ConvertParams&)> write;
};

// The table is built on first use and then shared by all functions here. Its order is the order in
// which keys are written and reset, and it matters: SIZE must come before KEPTSIZE, because an
// empty SIZE switches to the factor, and only then does an empty KEPTSIZE clear the width and
// height.
const std::vector<Key>& Keys()
{
    using K = PresetKeyKind;
    static const std::vector<Key> keys = {
        {"FORMAT", K::Output, "an output format word",
         [](ConvertParams& p, const std::string& v) {
             // An empty value is read as jpg, so resetting the key asks for a real format instead
             // of leaving none.
             return static_cast<bool>(ReadOutputFormat(v.empty() ? "jpg" : v, p.m_format));
         },
         [](const ConvertParams& p) { return std::string(GetFormatWord(p)); }},
        {"OUTPUT", K::Shared, "a folder",
         [](ConvertParams& p, const std::string& v) {
             p.m_outputFolder = v;
             return true;
         },
         [](const ConvertParams& p) { return p.m_outputFolder; }},
        {"QUALITY", K::Output, "a whole number from 1 to 100",
         [](ConvertParams& p, const std::string& v) {
             long n = -1;
             // The comma expression stores -1, meaning no quality was chosen, and yields true.
             // Otherwise the number is stored only after ReadWhole has accepted its range.
             return v.empty() ? (p.m_encode.quality = -1, true)
                              : ReadWhole(v, 1, 100, n) && (p.m_encode.quality = int(n), true);
         },
         [](const ConvertParams& p) {
             return p.m_encode.quality > 0 ? std::to_string(p.m_encode.quality) : std::string();
         }},
        {"LOSSLESS", K::Output, "0 or 1",
         [](ConvertParams& p, const std::string& v) {
             return v.empty() ? (p.m_encode.lossless = false, true)
                              : ReadFlag(v, p.m_encode.lossless);
         },
         [](const ConvertParams& p) { return p.m_encode.lossless ? "1" : ""; }},
        {"EFFORT", K::Output, "a whole number from 1 to 9",
         [](ConvertParams& p, const std::string& v) {
             long n = -1;
             return v.empty() ? (p.m_encode.effort = -1, true)
                              : ReadWhole(v, 1, 9, n) && (p.m_encode.effort = int(n), true);
         },
         [](const ConvertParams& p) {
             return p.m_encode.effort > 0 ? std::to_string(p.m_encode.effort) : std::string();
         }},
        {"PROGRESSIVE", K::Output, WordsOf(kProgressive),
         [](ConvertParams& p, const std::string& v) {
             // Setting the default first covers the empty value, and also keeps an earlier line's
             // choice from surviving. The other word keys follow the same pattern.
             p.m_encode.progressive = Options::Progressive::Default;
             return v.empty() || ReadWordOf(kProgressive, v, p.m_encode.progressive);
         },
         [](const ConvertParams& p) { return WordOf(kProgressive, p.m_encode.progressive); }},
        {"SUBSAMPLING", K::Output, WordsOf(kSubsampling),
         [](ConvertParams& p, const std::string& v) {
             p.m_encode.subsampling = Options::Subsampling::Default;
             return v.empty() || ReadWordOf(kSubsampling, v, p.m_encode.subsampling);
         },
         [](const ConvertParams& p) { return WordOf(kSubsampling, p.m_encode.subsampling); }},
        {"COMPRESSION", K::Output, WordsOf(kCompression),
         [](ConvertParams& p, const std::string& v) {
             p.m_encode.tiffCompression = Options::TiffCompression::None;
             return v.empty() || ReadWordOf(kCompression, v, p.m_encode.tiffCompression);
         },
         [](const ConvertParams& p) { return WordOf(kCompression, p.m_encode.tiffCompression); }},
        {"MAXKB", K::Output, "a number of kilobytes (1000 bytes) above 0",
         [](ConvertParams& p, const std::string& v) {
             double kb = 0;
             p.m_maxBytes = 0;
             if (v.empty())
                 return true;
             // Written as a negated range, so anything that does not lie inside it is refused. The
             // upper bound keeps kb * 1000 well within what llround can return.
             if (!ReadReal(v, kb) || !(kb > 0 && kb <= 1e12))
                 return false;
             // 250.5 gives 250500 bytes. A tiny value such as 0.0001 would round to 0, which means
             // no limit, so the result is raised to 1.
             p.m_maxBytes = std::max<uint64_t>(1, uint64_t(std::llround(kb * 1000)));
             return true;
         },
         [](const ConvertParams& p) {
             return p.m_maxBytes ? Number(double(p.m_maxBytes) / 1000) : std::string();
         }},
        {"FACTOR", K::Output, "a number from 0.1 to 10",
         [](ConvertParams& p, const std::string& v) {
             double factor = 1;
             if (!v.empty() && (!ReadReal(v, factor) || !IsFactorInRange(factor)))
                 return false;
             // Only the choice moves to the factor. m_width and m_height stay, so that KEPTSIZE
             // can still write them.
             p.m_useFactor = true;
             p.m_factor = factor;
             return true;
         },
         [](const ConvertParams& p) {
             return p.m_useFactor && p.m_factor != 1 ? Number(p.m_factor) : std::string();
         }},
        {"SIZE", K::Output, "WxH, each a whole number of pixels from 1",
         [](ConvertParams& p, const std::string& v) {
             uint32_t width = 0, height = 0;
             if (v.empty()) {
                 // An empty SIZE goes back to the factor without changing its value or the stored
                 // width and height.
                 p.m_useFactor = true;
                 return true;
             }
             if (!ReadBoxText(v, width, height))
                 return false;
             p.m_useFactor = false;
             p.m_width = long(width);
             p.m_height = long(height);
             return true;
         },
         [](const ConvertParams& p) {
             // SIZE and KEPTSIZE write the same two fields, and m_useFactor decides which of them
             // may do so; at most one appears for an output.
             return p.m_useFactor ? std::string()
                                  : std::to_string(p.m_width) + "x" + std::to_string(p.m_height);
         }},
        {"KEEPASPECT", K::Output, "0 or 1",
         [](ConvertParams& p, const std::string& v) {
             return v.empty() ? (p.m_keepAspect = false, true) : ReadFlag(v, p.m_keepAspect);
         },
         [](const ConvertParams& p) { return p.m_keepAspect ? "1" : ""; }},
        {"KEPTSIZE", K::Output, "WxH, each a whole number of pixels from 1",
         // Width x Height as typed while the factor is chosen: it comes back with Width x
         // Height. SIZE, which chooses it, wins.
         [](ConvertParams& p, const std::string& v) {
             uint32_t width = 0, height = 0;
             // SIZE has already set the width and height, so the value is checked for its form and
             // then dropped. In the other order, a later SIZE line simply overwrites what KEPTSIZE
             // stored.
             if (!p.m_useFactor)
                 return v.empty() || ReadBoxText(v, width, height);
             if (v.empty()) {
                 p.m_width = p.m_height = 0;
                 return true;
             }
             if (!ReadBoxText(v, width, height))
                 return false;
             p.m_width = long(width);
             p.m_height = long(height);
             return true;
         },
         [](const ConvertParams& p) {
             // A zero side means that no size was typed, so there is nothing to keep.
             return p.m_useFactor && p.m_width > 0 && p.m_height > 0
                        ? std::to_string(p.m_width) + "x" + std::to_string(p.m_height)
                        : std::string();
         }},
        {"SIZEMODE", K::Output, WordsOf(kSizeModes),
         [](ConvertParams& p, const std::string& v) {
             p.m_size.mode = SizeMode::Classic;
             return v.empty() || ReadWordOf(kSizeModes, v, p.m_size.mode);
         },
         [](const ConvertParams& p) { return WordOf(kSizeModes, p.m_size.mode); }},
        {"SIDE", K::Output, "a whole number of pixels from 1",
         [](ConvertParams& p, const std::string& v) {
             // 0 marks a missing side, which CheckOutputSettings refuses when the size mode needs
             // one.
             p.m_size.side = 0;
             return v.empty() || ReadPixelCount(v, p.m_size.side);
         },
         [](const ConvertParams& p) {
             // A side left over from another mode is not written, so it is lost once the preset is
             // saved and loaded.
             return TakesSide(p.m_size.mode) ? std::to_string(p.m_size.side) : std::string();
         }},
        {"BOX", K::Output, "WxH, each a whole number of pixels from 1",
         [](ConvertParams& p, const std::string& v) {
             // Both sides are cleared together and set together, so a width of 0 is enough to tell
             // that no box was given.
             p.m_size.boxWidth = p.m_size.boxHeight = 0;
             return v.empty() || ReadBoxText(v, p.m_size.boxWidth, p.m_size.boxHeight);
         },
         [](const ConvertParams& p) {
             return TakesBox(p.m_size.mode) ? std::to_string(p.m_size.boxWidth) + "x" +
                                                  std::to_string(p.m_size.boxHeight)
                                            : std::string();
         }},
        {"MEGAPIXELS", K::Output, "a number above 0, at most 10000",
         [](ConvertParams& p, const std::string& v) {
             p.m_size.megapixels = 0;
             return v.empty() || ReadMegapixels(v, p.m_size.megapixels);
         },
         [](const ConvertParams& p) {
             return p.m_size.mode == SizeMode::Megapixels ? Number(p.m_size.megapixels)
                                                          : std::string();
         }},
        {"CROP", K::Output, "centre, top, bottom, left, right, top-left, ..., smart",
         [](ConvertParams& p, const std::string& v) {
             p.m_size.crop = CropAnchor::Centre;
             return v.empty() || ReadCropWord(v, p.m_size.crop);
         },
         [](const ConvertParams& p) {
             // The enum value is the index into kCropWords, so that table must keep the order of
             // CropAnchor. The crop is written only for a fill, the one mode that uses it.
             return p.m_size.mode == SizeMode::Fill && p.m_size.crop != CropAnchor::Centre
                        ? std::string(kCropWords[int(p.m_size.crop)])
                        : std::string();
         }},
        {"BACKGROUND", K::Output, "#rrggbb or #rrggbbaa (empty: transparent)",
         [](ConvertParams& p, const std::string& v) {
             // Whether a background exists is kept apart from its colour, so an empty value means
             // transparent and not some colour. Alpha starts opaque for the six-digit form.
             p.m_size.hasBackground = !v.empty();
             p.m_size.backgroundAlpha = 255;
             return v.empty() || ReadHex(v, p.m_size.background, &p.m_size.backgroundAlpha);
         },
         [](const ConvertParams& p) {
             if (p.m_size.mode != SizeMode::Pad || !p.m_size.hasBackground)
                 return std::string();
             // An opaque background passes -1 and is written with six digits; one with alpha 128
             // ends in "80".
             return Hex(p.m_size.background,
                        p.m_size.backgroundAlpha == 255 ? -1 : p.m_size.backgroundAlpha);
         }},
        {"SHRINKONLY", K::Output, "0 or 1",
         [](ConvertParams& p, const std::string& v) {
             return v.empty() ? (p.m_shrinkOnly = false, true) : ReadFlag(v, p.m_shrinkOnly);
         },
         [](const ConvertParams& p) { return p.m_shrinkOnly ? "1" : ""; }},
        {"NAMES", K::Output, "a name template such as {name}_{n:3}",
         [](ConvertParams& p, const std::string& v) {
             return static_cast<bool>(ReadNameTemplate(v, p.m_names));
         },
         [](const ConvertParams& p) { return TemplateText(p.m_names); }},
        {"METADATA", K::Shared, WordsOf(kMetadata),
         [](ConvertParams& p, const std::string& v) {
             p.m_metadata = MetadataChoice::KeepAll;
             return v.empty() || ReadWordOf(kMetadata, v, p.m_metadata);
         },
         [](const ConvertParams& p) { return WordOf(kMetadata, p.m_metadata); }},
        {"SRGB", K::Shared, "0 or 1",
         [](ConvertParams& p, const std::string& v) {
             return v.empty() ? (p.m_toSrgb = false, true) : ReadFlag(v, p.m_toSrgb);
         },
         [](const ConvertParams& p) { return p.m_toSrgb ? "1" : ""; }},
        {"KEEPDATES", K::Shared, "0 or 1",
         [](ConvertParams& p, const std::string& v) {
             return v.empty() ? (p.m_keepDates = false, true) : ReadFlag(v, p.m_keepDates);
         },
         [](const ConvertParams& p) { return p.m_keepDates ? "1" : ""; }},
        {"FIRSTFRAME", K::Shared, "0 or 1",
         [](ConvertParams& p, const std::string& v) {
             return v.empty() ? (p.m_firstFrame = false, true) : ReadFlag(v, p.m_firstFrame);
         },
         [](const ConvertParams& p) { return p.m_firstFrame ? "1" : ""; }},
        {"EXISTING", K::TopOnly, WordsOf(kExisting),
         [](ConvertParams& p, const std::string& v) {
             p.m_overwrite = Overwrite::Always;
             return v.empty() || ReadWordOf(kExisting, v, p.m_overwrite);
         },
         [](const ConvertParams& p) { return WordOf(kExisting, p.m_overwrite); }},
        {"TEXT", K::Shared, "a line of text",
         [](ConvertParams& p, const std::string& v) {
             // TEXT and IMAGE share m_watermark, and m_textWatermark says which of them it is. An
             // empty TEXT clears the string only while it is a text: after IMAGE=logo.png, a line
             // "TEXT=" leaves the picture alone. When both have values, the later line wins.
             if (!v.empty() || p.m_textWatermark)
                 p.m_watermark = TrimWatermark(v);
             if (!v.empty())
                 p.m_textWatermark = true;
             return true;
         },
         [](const ConvertParams& p) { return p.m_textWatermark ? p.m_watermark : std::string(); }},
        {"FONT", K::Shared, "a font description such as DejaVu Sans Bold 24",
         [](ConvertParams& p, const std::string& v) {
             p.m_font = v;
             return true;
         },
         [](const ConvertParams& p) { return p.m_font; }},
        {"COLOUR", K::Shared, "#rrggbb",
         [](ConvertParams& p, const std::string& v) {
             p.m_colour = {};
             return v.empty() || ReadHex(v, p.m_colour, nullptr);
         },
         [](const ConvertParams& p) {
             // A colour equal to a default Rgb counts as not set and is left out of the file.
             return p.m_colour == imaging::Rgb{} ? std::string() : Hex(p.m_colour);
         }},
        {"IMAGE", K::Shared, "the path of a picture",
         [](ConvertParams& p, const std::string& v) {
             // The mirror of TEXT: an empty IMAGE must not wipe a text watermark.
             if (!v.empty() || !p.m_textWatermark)
                 p.m_watermark = TrimWatermark(v);
             if (!v.empty())
                 p.m_textWatermark = false;
             return true;
         },
         [](const ConvertParams& p) { return p.m_textWatermark ? std::string() : p.m_watermark; }},
        {"ALIGN", K::Shared, "TopLeft, TopRight, BottomLeft, BottomRight or Center",
         [](ConvertParams& p, const std::string& v) {
             // This also drops an edge set earlier by PLACE, as the two keys share m_align. The
             // writer gives nothing for such an edge, whose value lies beyond the end of
             // kAlignWords.
             p.m_align = ALIGN_TOP_LEFT;
             return v.empty() || ReadAlignWord(v, p.m_align);
         },
         [](const ConvertParams& p) {
             // A place on an edge is written under PLACE.
             return p.m_align == ALIGN_TOP_LEFT || p.m_align >= int(std::size(kAlignWords))
                        ? std::string()
                        : kAlignWords[p.m_align];
         }},
        {"OFFSET", K::Shared, "X,Y in pixels (in per cent with MARGINUNIT=percent)",
         [](ConvertParams& p, const std::string& v) {
             // Read both ways: MARGINUNIT, before or after, says which one the run takes.
             double x = 0, y = 0;
             const size_t comma = v.find(',');
             // An empty value skips the checks and leaves 0,0. The comma is tested before either
             // substr uses its position, and the limit of 1e6 keeps the casts to long in range.
             if (!v.empty() &&
                 (comma == std::string::npos || !ReadReal(Trim(v.substr(0, comma)), x) ||
                  !ReadReal(Trim(v.substr(comma + 1)), y) || std::fabs(x) > 1e6 ||
                  std::fabs(y) > 1e6))
                 return false;
             // The casts cut towards zero: "2.5,-2.5" stores 2 and -2 as pixels, while the margins
             // keep the fractions for use as per cent.
             p.m_offsetX = long(x);
             p.m_offsetY = long(y);
             p.m_mark.marginX = x;
             p.m_mark.marginY = y;
             return true;
         },
         [](const ConvertParams& p) {
             // The unit decides which pair is written: the margins with their fractions for per
             // cent, the whole offsets for pixels.
             if (p.m_mark.marginPercent)
                 return p.m_mark.marginX != 0 || p.m_mark.marginY != 0
                            ? Number(p.m_mark.marginX) + "," + Number(p.m_mark.marginY)
                            : std::string();
             return p.m_offsetX || p.m_offsetY
                        ? std::to_string(p.m_offsetX) + "," + std::to_string(p.m_offsetY)
                        : std::string();
         }},
        {"MARGINUNIT", K::Shared, "percent (empty: pixels)",
         [](ConvertParams& p, const std::string& v) {
             // Any word other than percent turns the unit back to pixels and, unless it is empty,
             // is refused.
             p.m_mark.marginPercent = strcasecmp(v.c_str(), "percent") == 0;
             return v.empty() || p.m_mark.marginPercent;
         },
         [](const ConvertParams& p) {
             return p.m_mark.marginPercent ? std::string("percent") : std::string();
         }},
        {"PLACE", K::Shared, WordsOf(kEdgePlaces),
         [](ConvertParams& p, const std::string& v) {
             if (v.empty()) {
                 // Only an edge is taken back. A corner chosen by ALIGN stays, which relies on the
                 // edges having values from ALIGN_TOP upwards and the other places lying below it.
                 if (p.m_align >= ALIGN_TOP)
                     p.m_align = ALIGN_TOP_LEFT;
                 return true;
             }
             return ReadWordOf(kEdgePlaces, v, p.m_align);
         },
         [](const ConvertParams& p) {
             return p.m_align >= ALIGN_TOP ? WordOf(kEdgePlaces, p.m_align) : std::string();
         }},
        {"OPACITY", K::Shared, "a whole number from 0 to 100 (per cent)",
         [](ConvertParams& p, const std::string& v) {
             // -1 means that no opacity was given. 0 is a value of its own, so the writer tests
             // for >= 0 and not, as QUALITY does, for > 0.
             long opacity = -1;
             if (!v.empty() && !ReadWhole(v, 0, 100, opacity))
                 return false;
             p.m_mark.opacity = int(opacity);
             return true;
         },
         [](const ConvertParams& p) {
             return p.m_mark.opacity >= 0 ? std::to_string(p.m_mark.opacity) : std::string();
         }},
        {"MARKWIDTH", K::Shared, "a number above 0, at most 100 (per cent of the width)",
         [](ConvertParams& p, const std::string& v) {
             double width = 0;
             // Zero is refused as a typed value because a stored 0 means that no width was given.
             if (!v.empty() && (!ReadReal(v, width) || !(width > 0 && width <= 100)))
                 return false;
             p.m_mark.widthPercent = width;
             return true;
         },
         [](const ConvertParams& p) {
             return p.m_mark.widthPercent > 0 ? Number(p.m_mark.widthPercent) : std::string();
         }},
        {"EDGE", K::Shared, WordsOf(kEdges),
         [](ConvertParams& p, const std::string& v) {
             p.m_mark.edge = MarkEdge::None;
             return v.empty() || ReadWordOf(kEdges, v, p.m_mark.edge);
         },
         [](const ConvertParams& p) { return WordOf(kEdges, p.m_mark.edge); }},
        {"EDGECOLOUR", K::Shared, "#rrggbb",
         [](ConvertParams& p, const std::string& v) {
             p.m_mark.edgeColour = {};
             return v.empty() || ReadHex(v, p.m_mark.edgeColour, nullptr);
         },
         [](const ConvertParams& p) {
             return p.m_mark.edgeColour == imaging::Rgb{} ? std::string()
                                                          : Hex(p.m_mark.edgeColour);
         }},
        {"TILE", K::Shared, WordsOf(kTiles),
         [](ConvertParams& p, const std::string& v) {
             p.m_mark.tile = MarkTile::None;
             return v.empty() || ReadWordOf(kTiles, v, p.m_mark.tile);
         },
         [](const ConvertParams& p) { return WordOf(kTiles, p.m_mark.tile); }},
    };
    return keys;
}

// Finds a key in any letter case, or gives null. The pointer leads into the static table, so it
// stays valid for as long as the program runs.
const Key* FindKey(std::string_view name)
{
    const std::string upper = Upper(name);
    for (const Key& key : Keys())
        if (upper == key.name)
            return &key;
    return nullptr;
}

}  // namespace

PresetKeyKind GetPresetKeyKind(std::string_view key)
{
    const Key* found = FindKey(key);
    return found ? found->kind : PresetKeyKind::Unknown;
}

const std::vector<std::string>& GetPresetKeys()
{
    // Built once, in the table's order, which is also the order WritePreset uses.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Key& key : Keys())
            all.push_back(key.name);
        return all;
    }();
    return names;
}

// On failure params may already be changed: a bad MAXKB, for one, leaves the limit at 0. Callers
// that must keep their settings apply the key to a copy, as ReadPreset does.
imaging::Status ApplyPresetKey(ConvertParams& params, std::string_view key,
                               const std::string& value)
{
    const Key* found = FindKey(key);
    if (!found)
        return Invalid("unknown key " + std::string(key));
    if (!found->read(params, value)) {
        std::string accepted = found->accepted;
        // The words come from the format registry, so the message lists the formats it offers
        // instead of the table's general phrase.
        if (std::string(found->name) == "FORMAT") {
            accepted.clear();
            for (std::string_view word : imaging::OutputFormatWords())
                accepted += (accepted.empty() ? "" : ", ") + std::string(word);
        } else if (std::string(found->name) == "NAMES") {
            // Reads the template a second time, into a scratch variable, just to get the message
            // that says what is wrong with it.
            NameTemplate names;
            return Invalid(std::string(found->name) + "=" + value + ": " +
                           ReadNameTemplate(value, names).Message());
        }
        return Invalid(std::string(found->name) + " takes " + accepted + ", not '" + value + "'");
    }
    return imaging::Status::Ok();
}

// An empty string can mean the default, a setting not in use, or an unknown key; GetPresetKeyKind
// tells the last one apart.
std::string GetPresetValue(const ConvertParams& params, std::string_view key)
{
    const Key* found = FindKey(key);
    return found ? found->write(params) : std::string();
}

// Feeds each Output key the empty value, in table order, and leaves the Shared and TopOnly keys as
// they are. The results are dropped because an empty value asks for the default and is not a
// person's input to report on.
void ResetOutputKeys(ConvertParams& params)
{
    for (const Key& key : Keys())
        if (key.kind == PresetKeyKind::Output)
            (void)key.read(params, std::string());
}

// Checks the rules that span several keys. No single reader can do this, since the keys may come
// in any order and the missing one may follow later. The first rule broken is the one reported.
imaging::Status CheckOutputSettings(const ConvertParams& params)
{
    if (!params.m_format)
        return Invalid("no output format");
    const imaging::FormatRow& format = *params.m_format;
    // A size limit is met by lowering the quality, so it needs a format with a quality setting and
    // an output that is not lossless.
    if (params.m_maxBytes > 0 && (!format.choices.quality || params.m_encode.lossless))
        return Invalid("MAXKB cannot be used with " + std::string(format.outputWord) +
                       (params.m_encode.lossless ? " lossless" : "") +
                       " (there is no quality to lower)");
    if (imaging::Status s = imaging::CheckEncodeOptions(format, params.m_encode); !s)
        return s;
    if (TakesSide(params.m_size.mode) && params.m_size.side == 0)
        return Invalid("SIZEMODE=" + WordOf(kSizeModes, params.m_size.mode) + " needs SIDE");
    if (TakesBox(params.m_size.mode) && params.m_size.boxWidth == 0)
        return Invalid("SIZEMODE=" + WordOf(kSizeModes, params.m_size.mode) + " needs BOX");
    // Negating the comparison refuses a NaN as well as zero and negative numbers.
    if (params.m_size.mode == SizeMode::Megapixels && !(params.m_size.megapixels > 0))
        return Invalid("SIZEMODE=megapixels needs MEGAPIXELS");
    const MarkStyle& mark = params.m_mark;
    // The range depends on MARGINUNIT, which may come after OFFSET, so the OFFSET reader cannot
    // test it. Pixel offsets may be negative; per cent may not.
    if (mark.marginPercent &&
        !(mark.marginX >= 0 && mark.marginX <= 100 && mark.marginY >= 0 && mark.marginY <= 100))
        return Invalid("OFFSET with MARGINUNIT=percent takes numbers from 0 to 100");
    return imaging::Status::Ok();
}

// Reads line by line into a local preset and hands it over only after every output has passed its
// checks, so preset is unchanged on failure. Unknown keys and sections become notes, while a
// malformed line or a bad value ends the reading. Notes gathered before a failure stay in the
// caller's list.
imaging::Status ReadPreset(std::string_view text, Preset& preset, std::vector<std::string>& notes)
{
    Preset read;
    read.outputs.emplace_back();
    ResetOutputKeys(read.outputs[0]);
    // Without an OUTPUT line the pictures go to the current folder, and later sections inherit
    // this like any other Shared key.
    read.outputs[0].m_outputFolder = ".";
    std::vector<size_t> firstLines = {1};  // where each output starts, for its checks' messages
    bool inUnknownSection = false;
    size_t number = 0;
    // With <= a last line without '\n' is handled like the others: for "A=1" end becomes 3 and
    // start 4, which ends the loop. A text that ends in '\n' yields one more, empty line, which is
    // skipped.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // A comment must start its line. A '#' further on belongs to the value, as in
        // COLOUR=#ff0000.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // The line is trimmed by now, so a '\r' at its end has gone and only one inside the line
        // is refused. Tabs are allowed.
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return (unsigned char)c < 0x20 && c != '\t'; }))
            return Invalid(where + "holds a control character");
        if (line[0] == '[') {
            if (line.back() != ']')
                return Invalid(where + "a section is written [output N]");
            const std::string section = Trim(line.substr(1, line.size() - 2));
            long n = 0;
            // The seven characters include the space, so "[output]" is taken for an unknown
            // section. Such a section is noted once, and its lines are skipped until a known
            // section starts.
            if (strncasecmp(section.c_str(), "output ", 7) != 0) {
                notes.push_back(where + "section [" + section + "] is not known; left out");
                inUnknownSection = true;
                continue;
            }
            // Sections must count up without gaps: after the top, which is output 1, only [output
            // 2] is accepted, then [output 3]. The limit of 100 also bounds how many outputs a
            // file can create.
            if (!ReadWhole(Trim(section.substr(7)), 2, 100, n) ||
                size_t(n) != read.outputs.size() + 1)
                return Invalid(where + "expected [output " +
                               std::to_string(read.outputs.size() + 1) + "], not [" + section +
                               "]");
            // The top is complete here, as no later line can return to it. The copy brings its
            // Shared keys along, and the reset takes away its Output keys, so format, quality and
            // size do not carry over.
            ConvertParams next = read.outputs[0];
            ResetOutputKeys(next);
            read.outputs.push_back(std::move(next));
            firstLines.push_back(number);
            inUnknownSection = false;
            continue;
        }
        if (inUnknownSection)
            continue;
        const size_t equals = line.find('=');
        // A line that starts with '=' has no key. Only the first '=' splits, so a value may hold
        // more of them.
        if (equals == std::string::npos || equals == 0)
            return Invalid(where + "expected KEY=value, not '" + line + "'");
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        const PresetKeyKind kind = GetPresetKeyKind(key);
        if (kind == PresetKeyKind::Unknown) {
            // Noting the key instead of failing lets the rest of the preset load.
            notes.push_back(where + "key " + key + " is not known; left out");
            continue;
        }
        if (kind == PresetKeyKind::TopOnly && read.outputs.size() > 1) {
            notes.push_back(where + Upper(key) + " is the run's, given at the top; left out");
            continue;
        }
        if (imaging::Status s = ApplyPresetKey(read.outputs.back(), key, value); !s)
            return Invalid(where + s.Message());
    }
    // The checks wait until all lines are read, so the order of keys within a section does not
    // matter. A message names the line where the output starts, as the fault may be a key that is
    // not there.
    for (size_t i = 0; i < read.outputs.size(); ++i) {
        read.outputs[i].m_overwrite = read.outputs[0].m_overwrite;
        if (imaging::Status s = CheckOutputSettings(read.outputs[i]); !s)
            return Invalid("line " + std::to_string(firstLines[i]) + ": output " +
                           std::to_string(i + 1) + ": " + s.Message());
    }
    preset = std::move(read);
    return imaging::Status::Ok();
}

// Writes the top's keys, then a section for each further output with its Output keys and whatever
// differs from the top. On failure text holds the part written so far and must not be used.
imaging::Status WritePreset(const Preset& preset, std::string& text)
{
    text.clear();
    for (size_t i = 0; i < preset.outputs.size(); ++i) {
        const ConvertParams& output = preset.outputs[i];
        if (i > 0)
            text += "\n[output " + std::to_string(i + 1) + "]\n";
        for (const Key& key : Keys()) {
            if (i > 0 && key.kind == PresetKeyKind::TopOnly)
                continue;
            const std::string value = key.write(output);
            // An output section says what differs from the top; FORMAT is always written.
            const bool inherited =
                i > 0 && key.kind == PresetKeyKind::Shared && value == key.write(preset.outputs[0]);
            // An empty Output key can be left out because ReadPreset resets those keys in each new
            // section. A Shared key equal to the top's is left out because the section inherits
            // it.
            if ((value.empty() && std::string(key.name) != "FORMAT") || inherited) {
                // If the top has FONT=Sans 12 and this output has no font, leaving the line out
                // would bring the top's font back on reading, so "FONT=" is written. With a top
                // IMAGE and a TEXT here, the "IMAGE=" that follows TEXT does no harm, since its
                // reader leaves a text alone.
                if (i > 0 && key.kind == PresetKeyKind::Shared && !inherited)
                    text += std::string(key.name) + "=\n";  // the top's value taken away
                continue;
            }
            // ReadPreset would take the rest of the value for a line of its own.
            if (value.find_first_of("\r\n") != std::string::npos)
                return Invalid(std::string(key.name) + " holds a line break and cannot be kept "
                                                       "in a preset");
            text += std::string(key.name) + "=" + value + "\n";
        }
    }
    return imaging::Status::Ok();
}

// The name becomes a file name in PresetPath, so it must stay a single, visible path component.
imaging::Status CheckPresetName(std::string_view name)
{
    if (name.empty())
        return Invalid("a preset needs a name");
    // Counts bytes, not letters: fifty two-byte UTF-8 letters already fill the limit.
    if (name.size() > 100)
        return Invalid("the preset name is longer than 100 bytes");
    // Besides hidden files this rules out the names "." and "..".
    if (name[0] == '.')
        return Invalid("a preset name cannot start with '.'");
    for (const char c : name) {
        if (c == '/')
            return Invalid("a preset name cannot hold '/'");
        if ((unsigned char)c < 0x20 || c == 0x7f)
            return Invalid("a preset name cannot hold a control character");
    }
    return imaging::Status::Ok();
}

// Takes XDG_CONFIG_HOME first, then .config under HOME. A variable that is unset, empty or not an
// absolute path is passed over; with neither usable the result is empty, and GetPresetFolders then
// adds no user folder.
std::string GetUserPresetFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/rodivivaz/presets";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/rodivivaz/presets";
    return std::string();
}

// Only joins the parts. The name is not checked here, so one typed by a person goes through
// CheckPresetName first.
std::string PresetPath(const std::string& folder, std::string_view name)
{
    return folder + "/" + std::string(name) + ".preset";
}

// A folder that is missing or cannot be read gives an empty list, or the names found before the
// error, and no message.
std::vector<std::string> ListPresets(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        std::error_code statError;
        // A file named just ".preset" has no extension in std::filesystem's terms, so it does not
        // match.
        if (path.extension() != ".preset" || !it->is_regular_file(statError))
            continue;
        const std::string name = path.stem().string();
        if (CheckPresetName(name))
            names.push_back(name);
    }
    // Directory iteration has no set order; sorting makes the list the same each time.
    std::sort(names.begin(), names.end());
    return names;
}

imaging::Status ReadPresetFileText(const std::string& path, std::string& text)
{
    const auto fail = [&](const std::string& why) {
        return imaging::Status::Fail(imaging::ErrorCode::Io, "preset '" + path + "': " + why);
    };
    text.clear();
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(std::strerror(errno));
    // fstat asks about the open descriptor, so the checks apply to the very file that is read,
    // even if the path is replaced meanwhile. From here on failures go into result instead of
    // returning, so that the descriptor is closed on each way out.
    struct stat st {};
    imaging::Status result = imaging::Status::Ok();
    if (::fstat(fd, &st) != 0) {
        result = fail(std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        result = fail("is a folder, not a preset file");
    } else if (!S_ISREG(st.st_mode)) {
        result = fail("is not a regular file");
    } else if (uint64_t(st.st_size) > kMaxPresetBytes) {
        result = fail("is " + std::to_string(st.st_size) + " bytes, more than a preset's " +
                      std::to_string(kMaxPresetBytes));
    } else {
        // Read at most one byte over the cap: a file that grows meanwhile is still refused.
        text.resize(kMaxPresetBytes + 1);
        // read may deliver less than asked for, so the loop goes on until the end of the file, an
        // error or a full buffer.
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, &text[got], text.size() - got);
            // A signal interrupted the call before any data came; it is simply tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = fail(std::strerror(errno));
                break;
            }
            if (n == 0)
                break;
            got += size_t(n);
        }
        // Cuts the buffer to the bytes really read. Otherwise its zero padding would be taken for
        // binary data below.
        text.resize(got);
        if (result && got > kMaxPresetBytes)
            result =
                fail("is larger than a preset's " + std::to_string(kMaxPresetBytes) + " bytes");
    }
    ::close(fd);
    if (result && text.find('\0') != std::string::npos)
        result = fail("holds binary data, not a preset");
    // No failure leaves half a file in the caller's string.
    if (!result)
        text.clear();
    return result;
}

// Only a message from ReadPreset gets the path put in front, as ReadPresetFileText already names
// it. preset changes only on success.
imaging::Status LoadPresetFile(const std::string& path, Preset& preset,
                               std::vector<std::string>& notes)
{
    std::string text;
    if (imaging::Status s = ReadPresetFileText(path, text); !s)
        return s;
    if (imaging::Status s = ReadPreset(text, preset, notes); !s)
        return imaging::Status::Fail(s.Code(), "preset '" + path + "': " + s.Message());
    return imaging::Status::Ok();
}

// The whole text is made before the file is touched, so a preset that cannot be written as text
// leaves an existing file alone.
imaging::Status SavePresetFile(const std::string& path, const Preset& preset)
{
    std::string text;
    if (imaging::Status s = WritePreset(preset, text); !s)
        return s;
    return SavePresetText(path, text);
}

imaging::Status SavePresetText(const std::string& path, const std::string& text)
{
    // The error of create_directories is not looked at: a folder that could not be made shows up
    // as a failure when the file is written into it.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    return imaging::ReplaceFile(path, "preset", [&](imaging::ByteWriter& out) {
        return out.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size())
                   ? imaging::Status::Ok()
                   : imaging::Status::Fail(imaging::ErrorCode::Io,
                                           "preset: cannot write '" + path + "'" +
                                               imaging::WriteFailureText(out));
    });
}

// The order is the order of search: the user's folder comes first, so in FindPreset a preset there
// hides one of the same name that came with the program.
std::vector<std::string> GetPresetFolders(const std::string& programFolder)
{
    std::vector<std::string> folders;
    if (std::string user = GetUserPresetFolder(); !user.empty())
        folders.push_back(std::move(user));
    if (programFolder.empty())
        return folders;
    std::error_code error;
    const std::string beside = programFolder + "/presets";
    // The folder beside the program is used if it exists. Otherwise a program in /usr/bin gets
    // /usr/bin/../share/rodivivaz/presets, which is added without checking that it exists.
    if (std::filesystem::is_directory(beside, error))
        folders.push_back(beside);
    else
        folders.push_back(programFolder + "/../share/rodivivaz/presets");
    return folders;
}

std::string FindPreset(const std::vector<std::string>& folders, std::string_view name)
{
    for (const std::string& folder : folders) {
        const std::string path = PresetPath(folder, name);
        std::error_code error;
        // symlink_status does not follow a link, so a link whose target is gone still counts as
        // found. The search then stops at it instead of quietly taking a preset of the same name
        // from a later folder.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            return path;
    }
    return std::string();
}

// Carries a change of the top's Shared keys over to another output, as if that output inherited
// them. If the top's font goes from A to B, an output with A gets B, while one with C keeps C.
void FollowSharedKeys(const ConvertParams& topBefore, const ConvertParams& top,
                      ConvertParams& output)
{
    for (const Key& key : Keys()) {
        if (key.kind != PresetKeyKind::Shared)
            continue;
        // Values are compared as the text a preset would hold, so one comparison serves every type
        // of setting.
        const std::string was = key.write(topBefore);
        const std::string now = key.write(top);
        // An output whose text equals the top's old one counts as inheriting it, even if it was
        // chosen there on purpose. An empty new value resets the key in the output as well.
        if (was != now && key.write(output) == was)
            (void)key.read(output, now);
    }
}
