// SPDX-License-Identifier: GPL-3.0-or-later
// The settings a person or a script chose for one conversion run or one preview, typed, and the
// reading and checking of the size, offset and watermark texts that the window and the command
// line share.
#pragma once

#include <string>
#include <string_view>

#include "core/convert/name_template.h"
#include "core/convert/output_plan.h"
#include "core/convert/size_modes.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging {
struct FormatRow;
}

// Where the watermark box sits on the picture; the codes are the alignment box's item order.
enum WatermarkAlign {
    ALIGN_TOP_LEFT = 0,
    ALIGN_TOP_RIGHT = 1,
    ALIGN_BOTTOM_LEFT = 2,
    ALIGN_BOTTOM_RIGHT = 3,
    ALIGN_CENTER = 4,
    // Centred on one edge: the margin from that edge applies, the other axis stays centred.
    ALIGN_TOP = 5,
    ALIGN_BOTTOM = 6,
    ALIGN_LEFT = 7,
    ALIGN_RIGHT = 8,
};

// The alignment words, in code order: the window's alignment box and the command line's --align.
inline constexpr const char* kAlignWords[] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight",
                                              "Center"};

// Every place a watermark can take, in code order: the five words, then the four edges.
inline constexpr const char* kPlaceWords[] = {
    "TopLeft", "TopRight", "BottomLeft", "BottomRight", "Center", "Top", "Bottom", "Left", "Right"};

// A second colour around the text: none, a ring around every glyph, or a copy beneath it moved
// right and down.
enum class MarkEdge { None, Outline, Shadow };

// The watermark repeated over the whole picture: not at all, in a grid, or in a grid whose
// every other row is moved by half a step, so that the marks run in diagonal lines.
enum class MarkTile { None, Straight, Diagonal };

// How the watermark is drawn beyond its text or image, font, colour, place and pixel offsets.
// The defaults draw it as the program always did.
struct MarkStyle {
    int opacity = -1;            // 0-100 %; -1: the kind's own (text 50 %, image 100 %)
    double widthPercent = 0;     // the mark's width in % of the picture's width; 0: its own size
    bool marginPercent = false;  // true: the margins below, not the pixel offsets
    double marginX = 0;          // % of the picture's width
    double marginY = 0;          // % of the picture's height
    MarkEdge edge = MarkEdge::None;  // text watermark only
    imaging::Rgb edgeColour;
    MarkTile tile = MarkTile::None;
};

// The font of a text watermark when none was chosen: what GTK itself uses when no desktop
// names one.
inline constexpr const char* kDefaultFont = "Sans 10";

// EXIF and XMP in the outputs: all of it; all but what tells who and where (see
// imaging::RemovePersonalData); none.
enum class MetadataChoice { KeepAll, RemovePersonal, RemoveAll };

// Paths are file system bytes; texts are UTF-8. Words typed by a person were looked up where
// they were typed: nothing below reads a word.
struct ConvertParams {
    std::string m_outputFolder;  // as typed; always followed by one separator in output paths
    // The output format; null when none was chosen, which fails every entry of a run.
    const imaging::FormatRow* m_format = nullptr;
    bool m_useFactor = true;    // true: resize by m_factor; false: to m_width x m_height
    double m_factor = 1;        // factor mode only
    bool m_keepAspect = false;  // width x height mode only: fit into the box
    long m_width = 0;           // width x height mode only, at least 1
    long m_height = 0;          //
    bool m_shrinkOnly = false;  // never enlarge: a picture smaller than the target keeps its size
    SizeChoice m_size;          // the other ways of giving a size; Classic: the fields above
    // What goes with the pixels besides the colour profile (which m_toSrgb alone leaves out).
    MetadataChoice m_metadata = MetadataChoice::KeepAll;
    bool m_toSrgb = false;  // turn the pixels into sRGB and write no colour profile
    // Text watermark only: a font description ("DejaVu Sans Bold 24"); empty: kDefaultFont.
    std::string m_font;
    imaging::Rgb m_colour;    // text watermark only
    std::string m_watermark;  // the text, or the watermark image's path; trimmed; empty: none
    WatermarkAlign m_align = ALIGN_TOP_LEFT;
    long m_offsetX = 0;  // no range check: negative offsets are allowed
    long m_offsetY = 0;
    bool m_textWatermark = true;  // true: text watermark; false: image watermark
    MarkStyle m_mark;             // opacity, relative size and margins, edge, tiling
    NameTemplate m_names;         // how output files are named; empty: the source's name
    Overwrite m_overwrite = Overwrite::Always;  // an output file that exists before the run
    // Quality, lossless, effort and the formats' own choices (see imaging::EncoderChoices); the
    // stop flag in it is the run's own, not set here.
    imaging::EncodeOptions m_encode;
    // At most this many bytes a file (0: no limit): the highest quality whose file fits is
    // chosen, for the formats that have a quality.
    uint64_t m_maxBytes = 0;
    bool m_keepDates = false;  // outputs take their source's modification and access times
    // An animation's first frame only, even to GIF and WebP, which are otherwise written with
    // every frame.
    bool m_firstFrame = false;
};

extern const char* const kInvalidFactorMessage;  // "Invalid Size factor!"
extern const char* const kInvalidSizeMessage;    // "Invalid Pixel width or height!"

// The number at the start of `text` as the C library's strtod reads it in the classic C locale:
// leading white space skipped, the rest of the text ignored. 0 when no number starts the text
// or the number is out of the range of a double.
double ReadDecimalNumber(const std::string& text);

// The whole number at the start of `text` as strtol reads it in base 10: leading white space
// skipped, an optional sign, the rest ignored. 0 when no number starts the text or it does not
// fit a 32-bit signed integer (the number fields hold 32-bit values).
long ReadWholeNumber(const std::string& text);

// True when the factor lies in 0.1 ... 10, with a slack of 1e-6 at both ends.
bool IsFactorInRange(double factor);

// Factor mode from the typed factor. Invalid, with kInvalidFactorMessage, when the factor is out
// of range; `params` then holds the rejected factor.
imaging::Status SetSizeFactor(ConvertParams& params, const std::string& factorText);

// Width x height mode from the typed sizes. Invalid, with kInvalidSizeMessage, when either side
// is below 1.
imaging::Status SetPixelSize(ConvertParams& params, const std::string& widthText,
                             const std::string& heightText, bool keepAspect);

// A number of pixels for the size modes: the whole text a whole number from 1 to the largest
// side a picture may have; false otherwise.
bool ReadPixelCount(const std::string& text, uint32_t& pixels);

// A number of megapixels: the whole text a number above 0 and at most 10,000, with a decimal
// point whatever the locale; false otherwise.
bool ReadMegapixels(const std::string& text, double& megapixels);

// The watermark text or image path with ASCII white space trimmed at the right end, then the
// left.
std::string TrimWatermark(std::string watermark);

// The alignment a word names, in any letter case; false for a word that names none.
bool ReadAlignWord(std::string_view word, WatermarkAlign& align);

// The place one of kPlaceWords names, in any letter case; false for a word that names none.
bool ReadPlaceWord(std::string_view word, WatermarkAlign& align);

// The output format a word names, compared exactly, into `format`; Invalid, saying which words
// are, for an unknown word and for a format that is only read.
imaging::Status ReadOutputFormat(std::string_view word, const imaging::FormatRow*& format);

// The output format word of `params`; empty when none was chosen.
std::string_view GetFormatWord(const ConvertParams& params);

// The size line of the confirmation: "Size : 50.00% of orginal size" or
// "Size :  800 x 600 (px),keep aspect ratio".
std::string GetSizeSummary(const ConvertParams& params);

// The whole confirmation message: format and size, ending with a line break.
std::string GetConfirmSummary(const ConvertParams& params);
