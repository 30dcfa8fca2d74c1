// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser of the Add tool and of the watermark picture's Browse button.
#include "ui/file_dialogs.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>

#include "core/format_table.h"

namespace {

// The list the dialogs have always shown, kept to the letter (its patterns without a dot, such
// as "*png", match the same files as "*.png"). What the format table knows beyond it is added
// after it.
const char* const kClassicSupportPatterns =
    "*.bmp;*.jpg;*png;*tif;*tiff;*.pcx;*.tga;*.j2k;*.jp2;*.jpc;*.j2c;*.pnm";
const char* const kClassicEntries =
    "bmp files|*.bmp|jpg files|*.jpg|png files|*.png|tif files|*.tif;*.tiff|pcx files|*.pcx|"
    "tga files|*.tga|j2k files|*.j2k;*.jp2|jpc files|*.jpc;*.j2c|pnm files|*.pnm";

// The extension a pattern such as "*.png" or "*png" stands for.
wxString PatternExtension(const wxString& pattern)
{
    wxString extension = pattern.AfterFirst('*').Lower();
    if (extension.StartsWith("."))
        extension.erase(0, 1);
    return extension;
}

// "support files|..." and one entry a format, each description after the first behind
// `indent`.
wxString MakeWildcard(const wxString& indent)
{
    wxArrayString listed;
    for (const wxString& pattern : wxSplit(kClassicSupportPatterns, ';', '\0'))
        listed.Add(PatternExtension(pattern));
    wxString support = kClassicSupportPatterns;
    for (const wxString& extension : GetKnownExtensions())
        if (listed.Index(extension) == wxNOT_FOUND)
            support += ";*." + extension;

    const wxArrayString classic = wxSplit(kClassicEntries, '|', '\0');
    wxString wildcard = "support files|" + support;
    for (size_t i = 0; i + 1 < classic.size(); i += 2)
        wildcard += "|" + indent + classic[i] + "|" + classic[i + 1];
    // A format the classic entries do not name gets an entry of its own, with all its
    // extensions: under its output word, or under its first extension when we only read it.
    wxArrayString names = GetOutputFormatWords();
    for (const wxString& extension : GetKnownExtensions()) {
        bool named = false;
        for (const wxString& name : names)
            named = named || GetImageType(name) == GetImageType(extension);
        if (!named)
            names.Add(extension);
    }
    for (const wxString& name : names) {
        if (classic.Index(name + " files") != wxNOT_FOUND)
            continue;
        wxString patterns;
        for (const wxString& extension : GetKnownExtensions())
            if (GetImageType(extension) == GetImageType(name))
                patterns += (patterns.empty() ? "*." : ";*.") + extension;
        // The raw formats of every camera maker share one entry, named for what they are.
        const wxString label = GetImageType(name) == ImageType::Raw ? "camera raw" : name;
        wildcard += "|" + indent + label + " files|" + patterns;
    }
    return wildcard;
}

}  // namespace

const wxString kAddFilesWildcard = MakeWildcard("\t\t");

const wxString kWatermarkImageWildcard = MakeWildcard(wxEmptyString);

bool ShowImageFileDialog(const wxString& wildcard, wxArrayString& paths)
{
    wxFileDialog dialog(nullptr, "choose image files", wxEmptyString, wxEmptyString, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    dialog.GetPaths(paths);
    return true;
}
