// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser of the Add tool and of the watermark picture's Browse button.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The Add tool's file types; the descriptions after the first begin with two tabs. Every
// extension the format table accepts is listed, under "support files" and under its format.
extern const wxString kAddFilesWildcard;
// The same list without the tabs, for the watermark picture.
extern const wxString kWatermarkImageWildcard;

// Shows the modal "choose image files" chooser (several files may be chosen), centred.
// Returns true with the chosen paths on OK; false otherwise.
bool ShowImageFileDialog(const wxString& wildcard, wxArrayString& paths);
