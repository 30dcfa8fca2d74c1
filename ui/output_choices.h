// The output page's choices as the window shows and the settings file keeps them: metadata,
// colours, the name template as typed, existing files and dates; and the confirmation's line
// for them.
#pragma once

#include <wx/string.h>

#include "core/convert/convert_params.h"
#include "imaging/status.h"

// The template a new window shows: every output keeps its source's name.
inline constexpr const char* kDefaultNames = "{name}";

struct OutputChoices {
    MetadataChoice metadata = MetadataChoice::KeepAll;
    bool toSrgb = false;
    wxString names = kDefaultNames;          // the template as typed; not checked here
    Overwrite existing = Overwrite::Always;  // replacing is what the window always did
    bool keepDates = false;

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

// The confirmation's line for the choices that differ from a new window's, ending with a line
// break: "Output : personal data removed, existing files numbered\n". Empty when none does.
wxString GetOutputChoicesSummary(const OutputChoices& choices);
