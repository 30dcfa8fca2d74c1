// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the program folder's skins/ subfolder: tool pictures and the program's icon.
// `programFolder` is the folder of the executable (see FindProgramFile).
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

// The tool picture `name`. When the file is missing the toolkit has already logged why; a blank
// 32 x 32 picture stands in so that the tool still works.
wxBitmap LoadSkin(const wxString& programFolder, const wxString& name);

// The picture as it shows on a tool bar of colour `background`: unchanged on a light one; on a
// dark one (a dark theme) its dark greys made light, so that a grey glyph stays visible.
wxBitmap ForBackground(const wxBitmap& picture, const wxColour& background);

// The program's icon at `size` pixels (16, 24, 32, 48 or 64); invalid when its file is missing.
wxIcon LoadLogoIcon(const wxString& programFolder, int size);

// Every size of the program's icon that is there, for the window.
wxIconBundle LoadWindowIcons(const wxString& programFolder);
