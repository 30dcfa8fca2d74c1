// The pictures a command line names: its FILEs, and with --recursive the pictures under a FILE
// that is a folder.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// One picture to convert, or a folder that could not be read.
struct Input {
    std::string path;       // file system bytes, as typed or found; also used in messages
    std::string subfolder;  // where under the output folder its output goes ("": DIR itself)
    std::string error;      // set when the input could not even be looked at
};

// The FILEs in order; with `recursive` a FILE that is a folder gives every picture under it (by
// the extensions the list accepts, in any case), sorted by path, each keeping its place in the
// folder's tree. The output folder is not walked when it lies inside a FILE folder (its
// outputs are not sources of the next run), and a sub-folder that cannot be read is an input
// with its error. Stops early once `stop` is set.
std::vector<Input> ExpandInputs(const std::vector<std::string>& files, bool recursive,
                                const std::string& outputFolder,
                                const std::atomic<bool>* stop = nullptr);
