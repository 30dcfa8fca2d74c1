// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures under dropped folders.
#include "core/dropped_folders.h"

#include <filesystem>

#include "core/convert/picture_walk.h"
#include "core/native_path.h"

// Flattens a mixed list of files and folders in one pass: files go through untouched, a folder is
// replaced on the spot by what its walk finds, and trouble is noted in `problems` without stopping
// the rest.
wxArrayString ExpandDroppedFolders(const wxArrayString& paths, const wxString& outputFolder,
                                   wxArrayString& problems)
{
    const std::string output = ToNativePath(outputFolder);
    wxArrayString expanded;
    for (const wxString& path : paths) {
        const std::string native = ToNativePath(path);
        std::error_code error;
        // The error_code overload reports failure instead of throwing: a missing or unreadable
        // path counts as no folder and is passed on like a file.
        if (!std::filesystem::is_directory(native, error)) {
            expanded.Add(path);  // one look at a file, however many are dropped
            continue;
        }
        const std::vector<PicturePath> found = ExpandFolders({native}, true, output);
        if (found.empty())
            problems.Add(path + ": no pictures the list accepts");
        for (const PicturePath& picture : found) {
            const wxString name = FromNativePath(picture.path.c_str());
            if (picture.error.empty())
                expanded.Add(name);
            else
                problems.Add(name + ": " + wxString::FromUTF8(picture.error));
        }
    }
    return expanded;
}
