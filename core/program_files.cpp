// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's own files are.
#include "core/program_files.h"

#include <wx/filename.h>

// Looks beside the program first, then in the shared folder of an installed copy. When neither has
// the file, the path beside the program is returned, so the result may not exist.
wxString FindProgramFile(const wxString& programFolder, const wxString& relative)
{
    const wxString beside = programFolder + wxFileName::GetPathSeparator() + relative;
    if (wxFileName::Exists(beside))
        return beside;
    wxFileName installed(programFolder + "/../share/rodivivaz/" + relative);
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (installed.Exists())
        return installed.GetFullPath();
    return beside;
}
