// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the program knows about each image format, one row a format: its type, the words
// that name it, how its content is recognised, its decoder and encoder, and what it can carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/byte_writer.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/image_type.h"

namespace imaging {

using DecodeFn = Status (*)(ByteReader& in, const DecodeOptions& opt, Image& out);
using EncodeFn = Status (*)(const Image& image, const EncodeOptions& opt, ByteWriter& out);
using SniffFn = bool (*)(const uint8_t* data, size_t size);
using SizeCheckFn = Status (*)(uint32_t width, uint32_t height);

// How far a content sniffer can be trusted.
enum class SniffStrength {
    // A signature of its own (or a header checked as closely): it wins over whatever type the
    // caller expects from the file's name.
    Certain,
    // A plausible header and nothing more: taken only when the caller expects nothing and no
    // certain sniffer matched.
    Guess,
};

// What a format can hold besides the pixels. Only what our codec reads and writes counts.
struct Carries {
    bool alpha = false;
    bool iccProfile = false;
    bool exif = false;
    bool xmp = false;
};

// Which of EncodeOptions' settings the format's encoder honours, so that the command line can
// refuse a setting the format would ignore and the window can grey out its control. A format
// that is always lossless (PNG, TIFF without JPEG, BMP) has no lossless switch.
struct EncoderChoices {
    bool quality = false;          // `quality` (TIFF: with JPEG compression only)
    bool lossless = false;         // `lossless`
    bool effort = false;           // `effort`
    bool progressive = false;      // `progressive`
    bool subsampling = false;      // `subsampling`
    bool tiffCompression = false;  // `tiffCompression`
};

struct FormatRow {
    ImageType type;
    // The word offered for output (the window's format box, the command line's --format) and
    // the output file's extension; it starts the messages about writing such a file. Empty
    // for a format we only read.
    std::string_view outputWord;
    // What the codec's own messages start with ("jpeg2000" for both JPEG 2000 forms).
    std::string_view codecName;
    // The lower-case extensions (and format words) that name the format; a file added to the
    // list is accepted when its extension is one of them.
    std::vector<std::string_view> extensions;
    SniffFn sniff;
    SniffStrength sniffStrength;
    DecodeFn decode;  // null: we cannot read it
    EncodeFn encode;  // null: we cannot write it
    Carries carries;
    // The encoder's own limits on a picture's size; null when it takes any our caps allow.
    SizeCheckFn fitsEncoder = nullptr;
    // What the encoder lets the caller choose; nothing for a format we only read.
    EncoderChoices choices = {};
};

// Whether `row`'s encoder honours every setting of `opt` that differs from its default:
// Unsupported naming the format and the setting otherwise ("jpg: cannot be written lossless",
// "bmp: has no quality setting"); Invalid for a value outside its range (quality 1 to 100,
// effort 1 to 9, and the ranges of the formats' own settings, which are named after their
// format and so not matched against `row`).
Status CheckEncodeOptions(const FormatRow& row, const EncodeOptions& opt);

// Every format, in the order the output words are offered to the user.
const std::vector<FormatRow>& FormatRegistry();

// The row of a type; null for None.
const FormatRow* FindFormat(ImageType type);

// The row whose extensions hold `word`, compared exactly (callers lower-case it first); null
// when none does.
const FormatRow* FindFormatByExtension(std::string_view word);

// The row whose output word is `word`, compared exactly; null when none is.
const FormatRow* FindOutputFormat(std::string_view word);

// The output words, in the order the user is offered them.
std::vector<std::string_view> OutputFormatWords();

// The type the content shows. Certain sniffers are asked first; then `expected`, when it is
// not None; then the guesses. None when nothing matches.
ImageType SniffFormat(const uint8_t* data, size_t size, ImageType expected = ImageType::None);

}  // namespace imaging
