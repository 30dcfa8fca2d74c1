// One image file queued for conversion.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

#include "imaging/status.h"

struct ConvertParams;
namespace imaging {
class Image;
}

class CItem {
public:
    virtual ~CItem() = default;

    // Loads m_path by its content into `image`, then resizes and watermarks it as `params`
    // say. Returns the load's failure (the image is then empty) or a failed resize; a
    // watermark that cannot be applied is left out silently. Any thread for an image
    // watermark or a pre-drawn text (params.m_textMask); main thread otherwise.
    imaging::Status PrepareImage(imaging::Image& image, const ConvertParams& params) const;
    // Prepares the picture and writes it to GetOutputPath; true when the file was written.
    bool Convert(const ConvertParams& params) const;
    // Convert, with the reason of a failure.
    imaging::Status ConvertWithStatus(const ConvertParams& params) const;
    // The output folder as typed, one separator, the base of m_name, '.', the format word.
    wxString GetOutputPath(const ConvertParams& params) const;

    wxString m_path;          // full path of the source file, as chosen or dropped
    wxString m_name;          // file name with extension, unique within the list
    wxBitmap m_thumb;         // 100 x 80 thumbnail; null until drawn
    bool m_replaced = false;  // a Replace answer re-pointed this entry at another file
};
