// The pictures of the program folder's skins/ subfolder.
#include "ui/skins.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/image.h>

#include "core/program_files.h"

namespace {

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
    std::fill(blank.GetAlpha(), blank.GetAlpha() + 32 * 32, 0);
    return wxBitmap(blank);
}

wxIcon LoadLogoIcon(const wxString& programFolder, int size)
{
    wxIcon icon;
    const wxString path = SkinPath(programFolder, wxString::Format("logo-%d.png", size));
    // Loading a missing file would log an error, so its presence is checked first; an absent size
    // leaves the icon invalid, and LoadWindowIcons skips it.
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
