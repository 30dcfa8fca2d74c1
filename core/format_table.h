// SPDX-License-Identifier: GPL-3.0-or-later
// Which files the program accepts and how it writes each format: format words and extensions
// mapped to image types by the format registry, and the file-name splitting used everywhere.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include "imaging/image_type.h"

using ImageType = imaging::ImageType;

// The output format words offered to the user, in the order the format box lists them.
wxArrayString GetOutputFormatWords();

// Every extension the format table accepts, lower case, format by format in the registry's
// order.
wxArrayString GetKnownExtensions();

// The image type of a format word or extension, compared after lower-casing a copy; None for a
// word the table does not know (also for an empty word).
ImageType GetImageType(const wxString& word);

// 'a/b.c.jpg' -> 'b.c.jpg'
wxString GetFileFullName(const wxString& path);
// 'a/b.c.jpg' -> 'b.c'
wxString GetFileName(const wxString& path);
// 'a/b.c.jpg' -> 'jpg'; empty when there is no extension
wxString GetFileExt(const wxString& path);
