// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the text module (Pango and cairo).
#include "core/convert/text_render.h"

extern "C" __attribute__((visibility("default"))) const TextModule* rodivivaz_text_module()
{
    static const TextModule module{RenderText, RenderTextToWidth};
    return &module;
}
