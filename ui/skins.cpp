// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the program folder's skins/ subfolder.
#include "ui/skins.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/image.h>

#include "core/program_files.h"

namespace {

// Loads the program's pictures by name from its folder and fits tool pictures to the tool bar's
// colour. Paths are built here for both the tool pictures and the icons. A missing tool picture
// becomes a blank one, while a missing icon size is left out of the window's bundle.
wxString SkinPath(const wxString& programFolder, const wxString& name)
{
    return FindProgramFile(programFolder, "skins/" + name);
}

}  // namespace

wxBitmap LoadSkin(const wxString& programFolder, const wxString& name)
{
    wxBitmap bitmap(SkinPath(programFolder, name), wxBITMAP_TYPE_PNG);
    if (bitmap.IsOk())
        return bitmap;
    wxImage blank(32, 32);
    blank.InitAlpha();
    // Alpha 0 throughout makes the blank fully transparent.
    std::fill(blank.GetAlpha(), blank.GetAlpha() + 32 * 32, 0);
    return wxBitmap(blank);
}

wxBitmap ForBackground(const wxBitmap& picture, const wxColour& background)
{
    // The weights add up to 1000, so the result stays within 0 to 255: white gives 255, and 128 is
    // where a background starts to count as light.
    const int luminance =
        (background.Red() * 299 + background.Green() * 587 + background.Blue() * 114) / 1000;
    if (!picture.IsOk() || !background.IsOk() || luminance >= 128)
        return picture;
    // The dark greys of a picture drawn for light tool bars, turned light; colours stay.
    wxImage image = picture.ConvertToImage();
    unsigned char* rgb = image.GetData();
    for (size_t i = 0, n = size_t(image.GetWidth()) * image.GetHeight(); i < n; ++i) {
        unsigned char* p = rgb + 3 * i;
        const int high = std::max({p[0], p[1], p[2]});
        const int low = std::min({p[0], p[1], p[2]});
        // A pixel such as (90, 90, 200) has a spread of 110 and keeps its colour.
        if (high - low > 40 || high >= 128)
            continue;  // coloured, or light already
        // Inverts and compresses the grey: 0 becomes 255, 100 becomes 180 and 127 becomes 160.
        // Alpha is not touched, so soft edges stay soft.
        for (int c = 0; c < 3; ++c)
            p[c] = (unsigned char)(255 - p[c] * 3 / 4);
    }
    return wxBitmap(image, -1, picture.GetScaleFactor());
}

wxIcon LoadLogoIcon(const wxString& programFolder, int size)
{
    wxIcon icon;
    const wxString path = SkinPath(programFolder, wxString::Format("logo-%d.png", size));
    // Checked first so that a missing size gives an invalid icon without the toolkit logging a
    // failed load.
    if (wxFileName::FileExists(path))
        icon.CopyFromBitmap(wxBitmap(path, wxBITMAP_TYPE_PNG));
    return icon;
}

wxIconBundle LoadWindowIcons(const wxString& programFolder)
{
    wxIconBundle icons;
    for (int size : {16, 24, 32, 48, 64}) {
        const wxIcon icon = LoadLogoIcon(programFolder, size);
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    return icons;
}
