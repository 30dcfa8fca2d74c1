// The settings of one conversion run or one preview, and the reading and checking of the size,
// offset and watermark inputs that the window and the command line share.
#pragma once

#include <memory>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

struct TextMask;
namespace imaging {
class Image;
}

// Where the watermark box sits on the picture; the codes are the alignment box's item order.
enum WatermarkAlign {
    ALIGN_TOP_LEFT = 0,
    ALIGN_TOP_RIGHT = 1,
    ALIGN_BOTTOM_LEFT = 2,
    ALIGN_BOTTOM_RIGHT = 3,
    ALIGN_CENTER = 4,
};

// The alignment words, in code order: the window's alignment box and the command line's --align.
inline constexpr const char* kAlignWords[] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight",
                                              "Center"};

struct ConvertParams {
    wxString m_outputFolder;    // as typed; always followed by one separator in output paths
    wxString m_format;          // format word with its case; also the output extension
    bool m_useFactor = true;    // true: resize by m_factor; false: to m_width x m_height
    double m_factor = 1;        // factor mode only
    bool m_keepAspect = false;  // width x height mode only: fit into the box
    long m_width = 0;           // width x height mode only, at least 1
    long m_height = 0;
    bool m_shrinkOnly = false;  // never enlarge: a picture smaller than the target keeps its size
    bool m_stripMetadata = false;  // leave out EXIF and XMP (the colour profile stays)
    bool m_toSrgb = false;         // turn the pixels into sRGB and write no colour profile
    wxFont m_font;                 // text watermark only
    wxColour m_colour;             // text watermark only; its alpha is not used
    wxString m_watermark;          // the text, or the watermark image's path; trimmed; empty: none
    int m_align = ALIGN_TOP_LEFT;  // a WatermarkAlign code
    long m_offsetX = 0;            // no range check: negative offsets are allowed
    long m_offsetY = 0;
    bool m_textWatermark = true;  // true: text watermark; false: image watermark
    // The text already drawn by the toolkit, shared by every picture of a run. When set, the
    // text watermark blends it instead of drawing m_watermark, so worker threads can apply it.
    std::shared_ptr<const TextMask> m_textMask;
    // The watermark image already decoded, shared by every picture of a run; an empty image
    // when it could not be loaded. When set, the image watermark uses it instead of loading
    // m_watermark for each picture.
    std::shared_ptr<const imaging::Image> m_watermarkImage;
};

extern const char* const kInvalidFactorMessage;  // "Invalid Size factor!"
extern const char* const kInvalidSizeMessage;    // "Invalid Pixel width or height!"

// The number at the start of `text` as the C library's strtod reads it in the classic C locale:
// leading white space skipped, the rest of the text ignored. 0 when no number starts the text
// or the number is out of the range of a double.
double ReadDecimalNumber(const wxString& text);

// The whole number at the start of `text` as strtol reads it in base 10: leading white space
// skipped, an optional sign, the rest ignored. 0 when no number starts the text or it does not
// fit a 32-bit signed integer (the number fields hold 32-bit values).
long ReadWholeNumber(const wxString& text);

// True when the factor lies in 0.1 ... 10, with a slack of 1e-6 at both ends.
bool IsFactorInRange(double factor);

// Factor mode from the typed factor. False, with kInvalidFactorMessage in `error`, when the
// factor is out of range; `params` then holds the rejected factor.
bool SetSizeFactor(ConvertParams& params, const wxString& factorText, wxString& error);

// Width x height mode from the typed sizes. False, with kInvalidSizeMessage in `error`, when
// either side is below 1.
bool SetPixelSize(ConvertParams& params, const wxString& widthText, const wxString& heightText,
                  bool keepAspect, wxString& error);

// The watermark text or image path with white space trimmed at the right end, then the left.
wxString TrimWatermark(wxString watermark);

// The size line of the confirmation: "Size : 50.00% of orginal size" or
// "Size :  800 x 600 (px),keep aspect ratio".
wxString GetSizeSummary(const ConvertParams& params);

// The whole confirmation message: format and size, ending with a line break.
wxString GetConfirmSummary(const ConvertParams& params);
