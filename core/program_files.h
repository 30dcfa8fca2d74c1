// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's own files are: the tool pictures (skins/) and the help file.
#pragma once

#include <wx/string.h>

// The program file `relative` ("skins/add.png", "ZezoVadozAvodovido.chm") of a program whose
// executable is in `programFolder`: beside the executable in a build folder or a copy of the
// program, else under <prefix>/share/rodivivaz for a program installed in <prefix>/bin. When
// neither exists, the path beside the executable (so a message names where it was looked for).
wxString FindProgramFile(const wxString& programFolder, const wxString& relative);
