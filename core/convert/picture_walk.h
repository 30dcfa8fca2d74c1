// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures under folders, found by one rule for the command line's --recursive and the
// folders dropped on the window.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// One picture to convert, or a folder that could not be read.
struct PicturePath {
    std::string path;       // file system bytes, as given or found; also used in messages
    std::string subfolder;  // where under its top folder it was found ("": the top itself)
    std::string error;      // set when the path could not even be looked at
};

// The paths in order; with `walkFolders` a path that is a folder gives every picture under it
// (by the extensions the list accepts, in any case), sorted by path, each keeping its place in
// the folder's tree. Hidden files and folders (a name starting with a dot) under a folder are
// left out; a path given is taken as it is. The output folder is not walked when it lies
// inside a given folder (its outputs are not sources of the next run), and a sub-folder that
// cannot be read is a path with its error. Stops early once `stop` is set.
std::vector<PicturePath> ExpandFolders(const std::vector<std::string>& paths, bool walkFolders,
                                       const std::string& outputFolder,
                                       const std::atomic<bool>* stop = nullptr);
