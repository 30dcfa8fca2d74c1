// SPDX-License-Identifier: GPL-3.0-or-later
// What each codec module hands over: its functions, called through the stubs that open it.
#pragma once

#include <cstdint>

#include "imaging/format_registry.h"

namespace imaging {

using SizeCheckFn = Status (*)(uint32_t width, uint32_t height);

struct HeifModule {
    DecodeFn decodeHeif;
    DecodeFn decodeAvif;
    EncodeFn encodeAvif;
    SizeCheckFn checkAvifSize;
};

struct JxlModule {
    DecodeFn decodeJxl;
    EncodeFn encodeJxl;
    SizeCheckFn checkJxlSize;
};

}  // namespace imaging

// The modules' entries, found by name once they are opened.
extern "C" const imaging::HeifModule* rodivivaz_heif_module();
extern "C" const imaging::JxlModule* rodivivaz_jxl_module();
