// The file chooser of the Add tool and of the watermark picture's Browse button.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The Add tool's file types; the descriptions after the first begin with two tabs.
extern const char* const kAddFilesWildcard;
// The same list without the tabs, for the watermark picture.
extern const char* const kWatermarkImageWildcard;

// Shows the modal "choose image files" chooser (several files may be chosen), centred.
// Returns true with the chosen paths on OK; false otherwise.
bool ShowImageFileDialog(const wxString& wildcard, wxArrayString& paths);
