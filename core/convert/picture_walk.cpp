// SPDX-License-Identifier: GPL-3.0-or-later
// Walking folders for their pictures.
#include "core/convert/picture_walk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/convert/output_plan.h"
#include "imaging/format_registry.h"

namespace fs = std::filesystem;

namespace {

// True for a name whose extension the list accepts, in any letter case.
bool HasPictureExtension(const std::string& name)
{
    // Only what follows the last dot counts: "trip.tar.JPG" is looked up as "jpg", and a name
    // without a dot is no picture.
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    // The cast to unsigned char keeps bytes above 127 within what tolower accepts.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return imaging::FindFormatByExtension(extension) != nullptr;
}

// Dot files and dot folders: a desktop's thumbnails, trash and settings, not the person's pictures.
bool IsHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

// Collects what lies under one top folder. It borrows its references, so it must not outlive the
// variables ExpandFolders hands it.
struct Walk {
    const fs::path& top;
    const std::optional<FileId>& outputId;
    const std::atomic<bool>* stop;
    std::vector<PicturePath> found;  // pictures and unreadable folders, sorted afterwards

    void Folder(const fs::path& folder)
    {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        std::vector<fs::path> subfolders;
        // increment(error) reports a failure instead of throwing, and the loop ends on the first
        // one.
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            if (stop && stop->load())
                return;
            std::error_code typeError;
            const fs::path& path = it->path();
            if (IsHidden(path))
                continue;
            if (it->is_directory(typeError)) {
                // The output folder is recognised by its FileId, not by the text of its path.
                // Without an outputId nothing is left out.
                if (!outputId || IdentifyFile(path.string()) != outputId)
                    subfolders.push_back(path);
            } else if (it->is_regular_file(typeError) &&
                       HasPictureExtension(path.filename().string())) {
                found.push_back({path.string(), Relative(folder), std::string()});
            }
        }
        // Pictures found before the failure stay in the list, but the subfolders gathered so far
        // are not entered.
        if (error) {
            found.push_back(
                {folder.string(), Relative(folder), "cannot read the folder: " + error.message()});
            return;
        }
        for (const fs::path& sub : subfolders)
            Folder(sub);
    }

    std::string Relative(const fs::path& folder) const
    {
        // For the top itself lexically_relative gives ".", which becomes the empty string.
        const fs::path relative = folder.lexically_relative(top);
        return relative == "." ? std::string() : relative.string();
    }
};

}  // namespace

std::vector<PicturePath> ExpandFolders(const std::vector<std::string>& paths, bool walkFolders,
                                       const std::string& outputFolder,
                                       const std::atomic<bool>* stop)
{
    std::vector<PicturePath> inputs;
    const std::optional<FileId> outputId = IdentifyFile(outputFolder);
    for (const std::string& file : paths) {
        if (stop && stop->load())
            break;
        std::error_code error;
        // is_directory also gives false when the path cannot be looked at, so such a path is kept
        // as an input, not dropped.
        if (!walkFolders || !fs::is_directory(file, error)) {
            inputs.push_back({file, std::string(), std::string()});
            continue;
        }
        const fs::path top(file);
        Walk walk{top, outputId, stop, {}};
        walk.Folder(top);
        // Paths compare part by part, so "a/x" comes before "a-b/x"; as plain strings '-' would
        // sort before '/'. Only this folder's finds are sorted, so the given paths keep their
        // order.
        std::sort(walk.found.begin(), walk.found.end(),
                  [](const PicturePath& a, const PicturePath& b) {
                      return fs::path(a.path) < fs::path(b.path);
                  });
        for (PicturePath& input : walk.found)
            inputs.push_back(std::move(input));
    }
    return inputs;
}
