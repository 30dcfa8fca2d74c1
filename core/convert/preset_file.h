// SPDX-License-Identifier: GPL-3.0-or-later
// Presets: every setting of a conversion under a name, one small text file each in the settings
// file's form (KEY=value lines, the settings file's own keys where it has them), with the second,
// third, ... output of a run in sections "[output 2]", "[output 3]", ...
//
// The top of the file holds the first output and what the run shares. An output section starts
// from the defaults for the output keys (FORMAT, QUALITY, sizes, NAMES, ...) and from the top's
// values for the others (OUTPUT, METADATA, SRGB, KEEPDATES, the watermark), which it may
// change; EXISTING is the run's alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/convert/convert_params.h"
#include "imaging/status.h"

// The settings of a preset: one ConvertParams for each output, at least one.
struct Preset {
    std::vector<ConvertParams> outputs;
};

// A preset file is at most this large: a preset is a few hundred bytes, and a file that is
// larger is not one (10 MB of garbage is refused without being read whole).
constexpr size_t kMaxPresetBytes = 64 * 1024;

// Where each key belongs: to one output, to the run (an output section may change it), or to
// the top only.
enum class PresetKeyKind { Output, Shared, TopOnly, Unknown };

// The kind of `key` (any letter case).
PresetKeyKind GetPresetKeyKind(std::string_view key);

// Every key, in the order a preset file is written.
const std::vector<std::string>& GetPresetKeys();

// Sets what `key` (any letter case; known) says to `value` in `params`. Invalid, naming the key,
// the value and what it takes, for a value it does not take; an empty value gives the key's
// default.
imaging::Status ApplyPresetKey(ConvertParams& params, std::string_view key,
                               const std::string& value);

// What `key` (any letter case) holds in `params` as a preset file writes it: empty for its
// default and for an unknown key.
std::string GetPresetValue(const ConvertParams& params, std::string_view key);

// The output keys of `params` back at their defaults (FORMAT jpg), the others kept.
void ResetOutputKeys(ConvertParams& params);

// Whether an output's settings go together: its format's encoder honours its options, and a
// size limit has a quality to lower. The message names what does not fit.
imaging::Status CheckOutputSettings(const ConvertParams& params);

// Reads the text of a preset file. A key it does not know (from a newer version) is left out
// with a note in `notes`; a missing key takes its default; a line that is not KEY=value, a
// section or a comment ('#' or ';'), a value a key does not take, or an output that does not go
// together refuses the file, with the line number in the message ("line 3: ...").
imaging::Status ReadPreset(std::string_view text, Preset& preset, std::vector<std::string>& notes);

// The text of a preset file: each key that differs from its default (FORMAT always), the
// outputs after the first in their sections. Invalid when a value cannot be kept on one line
// (a line break in a watermark text).
imaging::Status WritePreset(const Preset& preset, std::string& text);

// A preset's name is its file's name without ".preset": refused (Invalid, with the reason) when
// empty, longer than 100 bytes, starting with '.', or holding '/' or a control character.
imaging::Status CheckPresetName(std::string_view name);

// The user's presets: $XDG_CONFIG_HOME/rodivivaz/presets (an absolute XDG_CONFIG_HOME only),
// else ~/.config/rodivivaz/presets; empty when neither can be found.
std::string GetUserPresetFolder();

// The file of preset `name` in `folder`.
std::string PresetPath(const std::string& folder, std::string_view name);

// The names of the presets in `folder` (its regular "*.preset" files with a valid name),
// sorted; none for a folder that does not exist.
std::vector<std::string> ListPresets(const std::string& folder);

// The text of the preset file `path`, unread: opened without blocking (a FIFO never hangs),
// refused unless a regular file of at most kMaxPresetBytes without a NUL byte; messages start
// with the path.
imaging::Status ReadPresetFileText(const std::string& path, std::string& text);

// Reads the preset file `path`: opened without blocking (a FIFO never hangs), refused unless a
// regular file of at most kMaxPresetBytes, then ReadPreset; messages start with the path.
imaging::Status LoadPresetFile(const std::string& path, Preset& preset,
                               std::vector<std::string>& notes);

// Writes `preset` to `path` through a temporary file renamed over it (a failure leaves an
// existing file whole), making its folder when missing.
imaging::Status SavePresetFile(const std::string& path, const Preset& preset);
// Writes a preset file's text to `path` as SavePresetFile writes a preset (its folder made when
// missing, the file replaced only once whole).
imaging::Status SavePresetText(const std::string& path, const std::string& text);

// Where presets are looked for, in order: the user's folder, then the presets shipped with a
// program whose executable is in `programFolder` (beside it in a build folder, else
// <prefix>/share/rodivivaz/presets). A shipped preset the person changes is saved to the
// user's folder, where it is found first.
std::vector<std::string> GetPresetFolders(const std::string& programFolder);

// The file of preset `name` in the first of `folders` that holds one; empty when none does.
std::string FindPreset(const std::vector<std::string>& folders, std::string_view name);

// Gives `output` the run's settings (OUTPUT, METADATA, the watermark, ...) of `top` that it took
// from `topBefore`: the outputs of a preset follow what changes its first output's shared
// settings (the command line's options after --preset).
void FollowSharedKeys(const ConvertParams& topBefore, const ConvertParams& top,
                      ConvertParams& output);
