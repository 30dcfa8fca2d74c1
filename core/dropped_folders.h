// SPDX-License-Identifier: GPL-3.0-or-later
// Folders dropped on the window (or handed over by the desktop) become the pictures under them.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// `paths` in order, each folder among them replaced by the pictures under it as the command
// line's --recursive finds them (ExpandFolders: sorted by path, by the format table's
// extensions, hidden files and folders left out, `outputFolder` not walked); other paths stay
// as they are. `problems` gets a line "path: why" for each folder that gave no picture and
// each sub-folder that could not be read.
wxArrayString ExpandDroppedFolders(const wxArrayString& paths, const wxString& outputFolder,
                                   wxArrayString& problems);
