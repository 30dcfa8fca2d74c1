// SPDX-License-Identifier: GPL-3.0-or-later
// A preset's output as the settings pages show it, and the pages' settings as a preset keeps
// them.
#pragma once

#include <wx/font.h>

#include "core/convert/convert_params.h"
#include "imaging/status.h"
#include "ui/settings_panel.h"

// The pages' texts for output `params` of a preset. What a preset does not hold is kept from
// `current`: the output folder when the preset names none (or "."), the watermark picture's
// path under a text watermark and the text under a picture, the alignment box under a place on
// an edge, the other sizes' fields under a factor or a width x height, the factor under a width
// x height. The width and height under a factor are the preset's (KEPTSIZE), empty without. A
// preset without a font gives `startFont`, the font a new window starts with.
SettingsTexts TextsOfPresetOutput(const ConvertParams& params, const SettingsTexts& current,
                                  const wxFont& startFont);

// The pages' settings as the first output of a preset: SettingsPanel::ReadParams, with the
// width and height typed while the factor is chosen kept as well. Invalid with ReadParams's
// message when the pages hold a setting a run would refuse.
imaging::Status ReadPresetOutput(const SettingsPanel& pages, ConvertParams& params);
