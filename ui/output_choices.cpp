// SPDX-License-Identifier: GPL-3.0-or-later
// The output page's choices: defaults, the template as typed, the confirmation's line.
#include "ui/output_choices.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/format_registry.h"

// Compares the output page's choices, reads them into a run's parameters and words them for the
// confirmation. GetEncoderFields decides which encoder settings a format takes, and
// ReadEncoderChoices uses that to copy the applicable ones and reset the rest. The summary takes
// encoder settings from the resulting ConvertParams, so ReadEncoderChoices has to run first for
// them to appear.
const char* const kInvalidMaxSizeMessage = "Invalid file size limit!";

namespace {

using Options = imaging::EncodeOptions;

// The largest size limit taken, in KB: a terabyte, far beyond any picture file.
constexpr double kMostKb = 1e9;

}  // namespace

bool OutputChoices::operator==(const OutputChoices& other) const
{
    // An empty template and "{name}" count as equal, so clearing the field does not make the
    // choices differ from the defaults.
    return metadata == other.metadata && toSrgb == other.toSrgb &&
           (names == other.names || (IsDefaultNames(names) && IsDefaultNames(other.names))) &&
           existing == other.existing && keepDates == other.keepDates && quality == other.quality &&
           lossless == other.lossless && effort == other.effort &&
           progressive == other.progressive && subsampling == other.subsampling &&
           compression == other.compression && maxKb == other.maxKb &&
           firstFrame == other.firstFrame;
}

bool IsDefaultNames(const wxString& names)
{
    return names.empty() || names == kDefaultNames;
}

imaging::Status ReadNames(const wxString& names, NameTemplate& out)
{
    if (IsDefaultNames(names)) {
        out = NameTemplate();
        return imaging::Status::Ok();
    }
    return ReadNameTemplate(names.utf8_string(), out);
}

wxString GetNamesReason(const wxString& names, const imaging::Status& status)
{
    const wxString message = wxString::FromUTF8(status.Message());
    wxString reason;
    // StartsWith puts what follows the prefix into `reason`. A message without that exact quoted
    // prefix is returned whole.
    return message.StartsWith("name template '" + names + "': ", &reason) ? reason : message;
}

EncoderFields GetEncoderFields(const imaging::FormatRow* format, const OutputChoices& choices)
{
    EncoderFields fields;
    if (!format)
        return fields;
    const imaging::EncoderChoices& can = format->choices;
    fields.lossless = can.lossless;
    fields.effort = can.effort;
    fields.progressive = can.progressive;
    fields.subsampling = can.subsampling;
    fields.compression = can.tiffCompression;
    // A lossless choice kept from another format hides the quality only if this format has
    // lossless too. For a format with TIFF compression, LZW gives no quality and Jpeg does,
    // provided the format has one at all.
    fields.quality =
        can.quality && !(can.lossless && choices.lossless) &&
        (!can.tiffCompression || choices.compression == Options::TiffCompression::Jpeg);
    return fields;
}

int GetDefaultQuality(const imaging::FormatRow* format)
{
    // What the encoders write at quality -1 (see imaging::EncodeOptions::quality).
    return format && format->type == imaging::ImageType::Avif ? 80 : 90;
}

imaging::Status ReadEncoderChoices(const OutputChoices& choices, const imaging::FormatRow* format,
                                   ConvertParams& params)
{
    // Settings that do not apply are written as their defaults, not skipped, so nothing from an
    // earlier format stays in `params`.
    const EncoderFields fields = GetEncoderFields(format, choices);
    Options& opt = params.m_encode;
    opt.quality = fields.quality ? choices.quality : -1;
    opt.lossless = fields.lossless && choices.lossless;
    opt.effort = fields.effort ? choices.effort : -1;
    opt.progressive = fields.progressive ? choices.progressive : Options::Progressive::Default;
    opt.subsampling = fields.subsampling ? choices.subsampling : Options::Subsampling::Default;
    opt.tiffCompression = fields.compression ? choices.compression : Options::TiffCompression::None;
    params.m_maxBytes = 0;
    const wxString typed = wxString(choices.maxKb).Strip(wxString::both);
    // The size limit goes with the quality: where no quality applies, the typed limit is ignored,
    // even if it is not a number.
    if (fields.quality && !typed.empty()) {
        const std::string text = typed.utf8_string();
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would look like a failure.
        errno = 0;
        const double kb = std::strtod(text.c_str(), &end);
        // Text left over after the number fails, as in "500x". The range is tested in the negated
        // form so that NaN, which fails both comparisons, is rejected too. With the upper bound,
        // the product below stays at or under 1e12 and fits the integer. "500" gives 500000 bytes;
        // "0.0004" rounds to 0 and is raised to 1, because 0 means no limit.
        if (*end != '\0' || errno != 0 || !(kb >= 0 && kb <= kMostKb))
            return imaging::Status::Fail(imaging::ErrorCode::Invalid, kInvalidMaxSizeMessage);
        // A limit below one byte is still a limit.
        params.m_maxBytes = kb > 0 ? std::max<uint64_t>(1, std::llround(kb * 1000)) : 0;
    }
    // With no format chosen there is nothing to check the options against, so the result is Ok.
    return format ? imaging::CheckEncodeOptions(*format, opt) : imaging::Status::Ok();
}

wxString GetOutputChoicesSummary(const OutputChoices& choices)
{
    // Default parameters stand for a run with no encoder settings to mention, which leaves the
    // page's other choices.
    return GetOutputChoicesSummary(choices, ConvertParams());
}

wxString GetOutputChoicesSummary(const OutputChoices& choices, const ConvertParams& params)
{
    std::vector<wxString> parts;
    if (choices.metadata == MetadataChoice::RemovePersonal)
        parts.push_back("personal data removed");
    else if (choices.metadata == MetadataChoice::RemoveAll)
        parts.push_back("all metadata removed");
    if (choices.toSrgb)
        parts.push_back("colours to sRGB");
    if (!IsDefaultNames(choices.names))
        parts.push_back("names " + choices.names);
    switch (choices.existing) {
    case Overwrite::Always:
        break;
    case Overwrite::Never:
        parts.push_back("existing files skipped");
        break;
    case Overwrite::Rename:
        parts.push_back("existing files kept, new ones numbered");
        break;
    case Overwrite::Ask:
        parts.push_back("ask about existing files");
        break;
    }
    if (choices.keepDates)
        parts.push_back("source dates kept");
    // These come from `params`, not `choices`, because `choices` may hold settings the format
    // ignores. Values still at their defaults add no part.
    const Options& opt = params.m_encode;
    if (opt.lossless)
        parts.push_back("lossless");
    else if (opt.quality != -1)
        parts.push_back(wxString::Format("quality %d", opt.quality));
    if (opt.effort != -1)
        parts.push_back(wxString::Format("effort %d", opt.effort));
    if (opt.progressive != Options::Progressive::Default)
        parts.push_back(opt.progressive == Options::Progressive::Yes ? "progressive" : "baseline");
    // Indexed by the enum's value, so the order here must follow the enum. The empty first entry
    // belongs to Default, which the test below keeps out.
    const char* const subsamplings[] = {"", "4:2:0", "4:2:2", "4:4:4"};
    if (opt.subsampling != Options::Subsampling::Default)
        parts.push_back(subsamplings[int(opt.subsampling)]);
    // The same indexing by enum value, with None as the unused first entry.
    const char* const compressions[] = {"", "LZW", "Deflate", "JPEG compression"};
    if (opt.tiffCompression != Options::TiffCompression::None)
        parts.push_back(compressions[int(opt.tiffCompression)]);
    // Dividing by 1000.0 keeps fractions: 1500 bytes show as 1.5 KB.
    if (params.m_maxBytes > 0)
        parts.push_back("at most " + wxString::FromCDouble(params.m_maxBytes / 1000.0) + " KB");
    if (choices.firstFrame)
        parts.push_back("first frames of animations only");
    // Without any part the result is empty, with neither the heading nor a line break.
    if (parts.empty())
        return wxString();
    wxString line = "Output : ";
    for (size_t i = 0; i < parts.size(); ++i)
        line += (i ? ", " : "") + parts[i];
    return line + "\n";
}
