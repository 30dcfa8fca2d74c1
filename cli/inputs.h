// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures a command line names: its FILEs, and with --recursive the pictures under a FILE
// that is a folder (found as the window finds those of a dropped folder).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/convert/picture_walk.h"

// One picture to convert, or a folder that could not be read; `subfolder` says where under the
// output folder its output goes.
using Input = PicturePath;

// The FILEs in order; with `recursive` a FILE that is a folder gives every picture under it, as
// ExpandFolders finds them, and the output folder is not walked.
inline std::vector<Input> ExpandInputs(const std::vector<std::string>& files, bool recursive,
                                       const std::string& outputFolder,
                                       const std::atomic<bool>* stop = nullptr)
{
    return ExpandFolders(files, recursive, outputFolder, stop);
}
