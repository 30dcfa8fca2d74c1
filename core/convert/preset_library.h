// SPDX-License-Identifier: GPL-3.0-or-later
// The presets a person chooses from: the user's own and the shipped ones in one list, and what
// is done with them by name (saved, deleted, imported from a file). Only the user's folder is
// ever written; a shipped preset is hidden by a user's one of the same name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/convert/preset_file.h"
#include "imaging/status.h"

// One preset of the list: its name, its file, and whether it is shipped with the program
// (not in the user's folder, so it cannot be deleted).
struct PresetChoice {
    std::string name;
    std::string path;
    bool shipped = false;
};

// Every preset of `folders` (GetPresetFolders: the user's first), sorted by name; a name found
// in an earlier folder hides the same name in the later ones.
std::vector<PresetChoice> ListPresetChoices(const std::vector<std::string>& folders);

// Whether `userFolder` holds a preset named `name`.
bool HasUserPreset(const std::string& userFolder, std::string_view name);

// Writes `preset` as `name` into `userFolder` (made when missing), replacing a preset of that
// name whole. Refused with CheckPresetName's reason, and nothing written, for a bad name.
imaging::Status SaveUserPreset(const std::string& userFolder, std::string_view name,
                               const Preset& preset);

// Removes the user's preset `name`. Refused for a bad name and for a name the folder does not
// hold (a shipped preset is never removed).
imaging::Status DeleteUserPreset(const std::string& userFolder, std::string_view name);

// The name a preset file brings with it: its file name without the folder and ".preset".
std::string PresetNameOfFile(const std::string& path);

// Reads the preset file `path` (LoadPresetFile: a malformed file is refused with its line
// number) and only then copies its text, unchanged, into `userFolder` as `name`, replacing a
// preset of that name whole. `preset` and `notes` are what reading it gave.
imaging::Status ImportPresetFile(const std::string& path, const std::string& userFolder,
                                 std::string_view name, Preset& preset,
                                 std::vector<std::string>& notes);
