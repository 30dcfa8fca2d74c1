// The format table and the file-name functions.
#include "core/format_table.h"

#include <cctype>
#include <cstring>

#include <wx/filename.h>

const char* const kOutputFormatWords[9] = {"bmp", "jpg", "png", "tif", "pcx",
                                           "tga", "j2k", "jpc", "pnm"};

namespace {

const struct {
    const char* word;
    ImageType type;
} kFormats[] = {
    {"bmp", ImageType::Bmp}, {"jpg", ImageType::Jpeg}, {"jpeg", ImageType::Jpeg},
    {"png", ImageType::Png}, {"tif", ImageType::Tiff}, {"tiff", ImageType::Tiff},
    {"tga", ImageType::Tga}, {"pcx", ImageType::Pcx},  {"jp2", ImageType::Jp2},
    {"j2k", ImageType::Jp2}, {"jpc", ImageType::J2k},  {"j2c", ImageType::J2k},
    {"pnm", ImageType::Pnm}, {"pgm", ImageType::Pnm},  {"ppm", ImageType::Pnm},
};

}  // namespace

ImageType GetImageType(const wxString& word)
{
    // Byte by byte with the C library's mapping: no locale-dependent folding of other letters.
    std::string lower(word.utf8_str());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& format : kFormats)
        if (lower == format.word)
            return format.type;
    return ImageType::None;
}

wxString GetFileFullName(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

wxString GetFileName(const wxString& path)
{
    return wxFileName(path).GetName();
}

wxString GetFileExt(const wxString& path)
{
    return wxFileName(path).GetExt();
}
