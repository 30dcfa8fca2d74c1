// The file chooser of the Add tool and of the watermark picture's Browse button.
#include "ui/file_dialogs.h"

#include <wx/filedlg.h>

const char* const kAddFilesWildcard =
    "support files|*.bmp;*.jpg;*png;*tif;*tiff;*.pcx;*.tga;*.j2k;*.jp2;*.jpc;*.j2c;*.pnm|"
    "\t\tbmp files|*.bmp|\t\tjpg files|*.jpg|\t\tpng files|*.png|\t\ttif files|*.tif;*.tiff|"
    "\t\tpcx files|*.pcx|\t\ttga files|*.tga|\t\tj2k files|*.j2k;*.jp2|"
    "\t\tjpc files|*.jpc;*.j2c|\t\tpnm files|*.pnm";

const char* const kWatermarkImageWildcard =
    "support files|*.bmp;*.jpg;*png;*tif;*tiff;*.pcx;*.tga;*.j2k;*.jp2;*.jpc;*.j2c;*.pnm|"
    "bmp files|*.bmp|jpg files|*.jpg|png files|*.png|tif files|*.tif;*.tiff|"
    "pcx files|*.pcx|tga files|*.tga|j2k files|*.j2k;*.jp2|jpc files|*.jpc;*.j2c|"
    "pnm files|*.pnm";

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
