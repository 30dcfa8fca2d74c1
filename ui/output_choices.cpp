// The output page's choices: defaults, the template as typed, the confirmation's line.
#include "ui/output_choices.h"

#include <vector>

bool OutputChoices::operator==(const OutputChoices& other) const
{
    return metadata == other.metadata && toSrgb == other.toSrgb &&
           (names == other.names || (IsDefaultNames(names) && IsDefaultNames(other.names))) &&
           existing == other.existing && keepDates == other.keepDates;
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
    return message.StartsWith("name template '" + names + "': ", &reason) ? reason : message;
}

wxString GetOutputChoicesSummary(const OutputChoices& choices)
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
    if (parts.empty())
        return wxString();
    wxString line = "Output : ";
    for (size_t i = 0; i < parts.size(); ++i)
        line += (i ? ", " : "") + parts[i];
    return line + "\n";
}
