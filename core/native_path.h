// SPDX-License-Identifier: GPL-3.0-or-later
// Paths between the toolkit's strings and the bytes the file system and the imaging layer use.
#pragma once

#include <string>

#include <wx/string.h>

// The file system's bytes for a path, by the toolkit's file-name conversion. Works on its own
// copy: a conversion caches its result inside the string, which two threads must not do to one
// string at the same time (workers share the run's settings).
inline std::string ToNativePath(wxString path)
{
    const auto bytes = path.fn_str();
    // A path the conversion cannot express comes back as no bytes at all.
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

// A path given as file system bytes (a command-line argument) as a toolkit string.
inline wxString FromNativePath(const char* path)
{
    return wxString(path, *wxConvFileName);
}
