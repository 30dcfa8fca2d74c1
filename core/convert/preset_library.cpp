// SPDX-License-Identifier: GPL-3.0-or-later
// The list of presets and the user's folder of them.
#include "core/convert/preset_library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

// Merges the preset folders into one list and changes the user's folder by preset name, keeping
// nothing between calls. Saving, deleting and importing check the name before PresetPath turns it
// into a path, so a name holding '/' never becomes one. In the list, a preset counts as shipped by
// its folder's position alone (index above 0), so the user's folder must come first in `folders`.
std::vector<PresetChoice> ListPresetChoices(const std::vector<std::string>& folders)
{
    std::vector<PresetChoice> choices;
    for (size_t f = 0; f < folders.size(); ++f) {
        for (const std::string& name : ListPresets(folders[f])) {
            const bool hidden = std::any_of(choices.begin(), choices.end(),
                                            [&](const PresetChoice& c) { return c.name == name; });
            if (!hidden)
                choices.push_back({name, PresetPath(folders[f], name), f > 0});
        }
    }
    std::sort(choices.begin(), choices.end(),
              [](const PresetChoice& a, const PresetChoice& b) { return a.name < b.name; });
    return choices;
}

bool HasUserPreset(const std::string& userFolder, std::string_view name)
{
    // The status is the entry's own, not a link's target, so a dangling link still counts as held
    // and can be deleted. With `error` passed, a failed lookup gives false instead of throwing.
    std::error_code error;
    return CheckPresetName(name) && std::filesystem::exists(std::filesystem::symlink_status(
                                        PresetPath(userFolder, name), error));
}

imaging::Status SaveUserPreset(const std::string& userFolder, std::string_view name,
                               const Preset& preset)
{
    if (imaging::Status s = CheckPresetName(name); !s)
        return s;
    return SavePresetFile(PresetPath(userFolder, name), preset);
}

imaging::Status DeleteUserPreset(const std::string& userFolder, std::string_view name)
{
    if (imaging::Status s = CheckPresetName(name); !s)
        return s;
    // Checked before unlink so that a shipped preset's name gets this reason, not a bare "No such
    // file".
    if (!HasUserPreset(userFolder, name))
        return imaging::Status::Fail(imaging::ErrorCode::Invalid,
                                     "preset '" + std::string(name) +
                                         "' is not one of yours: a shipped preset stays");
    const std::string path = PresetPath(userFolder, name);
    if (::unlink(path.c_str()) != 0)
        return imaging::Status::Fail(imaging::ErrorCode::Io,
                                     "preset '" + path + "': " + std::strerror(errno));
    return imaging::Status::Ok();
}

std::string PresetNameOfFile(const std::string& path)
{
    const std::filesystem::path file = std::filesystem::path(path).filename();
    // "holiday.preset" gives "holiday", while "holiday.txt" stays whole.
    return file.extension() == ".preset" ? file.stem().string() : file.string();
}

imaging::Status ImportPresetFile(const std::string& path, const std::string& userFolder,
                                 std::string_view name, Preset& preset,
                                 std::vector<std::string>& notes)
{
    if (imaging::Status s = CheckPresetName(name); !s)
        return s;
    // The file is read once, so the text checked is the text saved. Saving the text rather than
    // `read` keeps its comments and the unknown keys ReadPreset leaves out.
    std::string text;
    if (imaging::Status s = ReadPresetFileText(path, text); !s)
        return s;
    Preset read;
    std::vector<std::string> readNotes;
    if (imaging::Status s = ReadPreset(text, read, readNotes); !s)
        return imaging::Status::Fail(s.Code(), "preset '" + path + "': " + s.Message());
    if (imaging::Status s = SavePresetText(PresetPath(userFolder, name), text); !s)
        return s;
    // Handed over only after the save, so a failure leaves the caller's `preset` and `notes` as
    // they were.
    preset = std::move(read);
    notes = std::move(readNotes);
    return imaging::Status::Ok();
}
