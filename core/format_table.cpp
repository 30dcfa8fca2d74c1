// SPDX-License-Identifier: GPL-3.0-or-later
// The format table and the file-name functions.
#include "core/format_table.h"

#include <cctype>
#include <string>
#include <string_view>

#include <wx/filename.h>

#include "imaging/format_registry.h"

namespace {

// Translates between the format registry's plain strings and the toolkit's. The two list functions
// copy registry words out through one UTF-8 helper, GetImageType goes the other way with a lowered
// UTF-8 copy, and the three name functions split a path as text with wxFileName, without looking
// at the disk.
wxString FromWord(std::string_view word)
{
    return wxString::FromUTF8(word.data(), word.size());
}

}  // namespace

wxArrayString GetOutputFormatWords()
{
    wxArrayString words;
    for (std::string_view word : imaging::OutputFormatWords())
        words.Add(FromWord(word));
    return words;
}

wxArrayString GetKnownExtensions()
{
    wxArrayString extensions;
    for (const imaging::FormatRow& row : imaging::FormatRegistry())
        for (std::string_view extension : row.extensions)
            extensions.Add(FromWord(extension));
    return extensions;
}

ImageType GetImageType(const wxString& word)
{
    // Byte by byte with the C library's mapping: no locale-dependent folding of other letters.
    std::string lower(word.utf8_str());
    // The step through unsigned char matters: where char is signed, UTF-8 bytes above 127 are
    // negative, and tolower is undefined for those.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const imaging::FormatRow* row = imaging::FindFormatByExtension(lower);
    return row ? row->type : ImageType::None;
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
