// SPDX-License-Identifier: GPL-3.0-or-later
// The output page's choices as the window shows and the settings file keeps them: metadata,
// colours, the name template as typed, existing files and dates; and the confirmation's line
// for them.
#pragma once

#include <wx/string.h>

#include "core/convert/convert_params.h"
#include "imaging/codec_options.h"
#include "imaging/status.h"

namespace imaging {
struct FormatRow;
}

// The template a new window shows: every output keeps its source's name.
inline constexpr const char* kDefaultNames = "{name}";

struct OutputChoices {
    MetadataChoice metadata = MetadataChoice::KeepAll;
    bool toSrgb = false;
    wxString names = kDefaultNames;          // the template as typed; not checked here
    Overwrite existing = Overwrite::Always;  // replacing is what the window always did
    bool keepDates = false;
    // The encoder's settings, each kept as chosen even where the format in the box ignores it.
    int quality = -1;  // 1 to 100; -1: the format's own
    bool lossless = false;
    int effort = -1;  // 1 to 9; -1: the format's own
    imaging::EncodeOptions::Progressive progressive = imaging::EncodeOptions::Progressive::Default;
    imaging::EncodeOptions::Subsampling subsampling = imaging::EncodeOptions::Subsampling::Default;
    imaging::EncodeOptions::TiffCompression compression =
        imaging::EncodeOptions::TiffCompression::None;
    wxString maxKb;  // "At most ... KB" as typed (1 KB = 1000 bytes); empty or 0: no limit
    // Animations to GIF and WebP as their first frame only.
    bool firstFrame = false;

    bool operator==(const OutputChoices& other) const;
    bool operator!=(const OutputChoices& other) const { return !(*this == other); }
};

// True when `names` is the default template: kDefaultNames, or nothing, which means the same.
bool IsDefaultNames(const wxString& names);

// Reads a template as typed into `out`; the default template gives the empty NameTemplate
// (the run's own default). Invalid, with ReadNameTemplate's message, for a bad template.
imaging::Status ReadNames(const wxString& names, NameTemplate& out);

// The reason of a failed ReadNames of `names` without the template quoted in front of it: what
// the page shows under the field, where the template is in view anyway.
wxString GetNamesReason(const wxString& names, const imaging::Status& status);

// Which encoder settings apply to `format` (null: none chosen) with the other settings of
// `choices`: the format's own (FormatRow::choices), lossless taking the place of a quality and of
// a size limit, and TIFF taking a quality only with JPEG compression.
struct EncoderFields {
    bool quality = false;  // the quality and the size limit
    bool lossless = false;
    bool effort = false;
    bool progressive = false;
    bool subsampling = false;
    bool compression = false;
};
EncoderFields GetEncoderFields(const imaging::FormatRow* format, const OutputChoices& choices);

// The quality `format` writes when none is chosen, as the quality box shows it (90 where the
// format has no number of its own to show).
int GetDefaultQuality(const imaging::FormatRow* format);

extern const char* const kInvalidMaxSizeMessage;  // "Invalid file size limit!"

// Puts the settings of `choices` that apply to `format` into params.m_encode and
// params.m_maxBytes; the others keep their defaults. Invalid, with kInvalidMaxSizeMessage, for a
// size limit that is not a number of at least 0; CheckEncodeOptions's reason for what the format
// cannot honour.
imaging::Status ReadEncoderChoices(const OutputChoices& choices, const imaging::FormatRow* format,
                                   ConvertParams& params);

// The confirmation's line for the choices that differ from a new window's, ending with a line
// break: "Output : personal data removed, existing files numbered\n". Empty when none does.
wxString GetOutputChoicesSummary(const OutputChoices& choices);
// The same, with the encoder settings the run applies (from `params`) at its end: "quality 80",
// "lossless", "effort 9", "progressive", "4:4:4", "LZW", "at most 500 KB".
wxString GetOutputChoicesSummary(const OutputChoices& choices, const ConvertParams& params);
