// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the JPEG XL module (libjxl).
#include "imaging/codec_modules.h"
#include "imaging/codecs.h"

extern "C" __attribute__((visibility("default"))) const imaging::JxlModule* rodivivaz_jxl_module()
{
    static const imaging::JxlModule module{imaging::DecodeJxl, imaging::EncodeJxl,
                                           imaging::CheckJxlSize};
    return &module;
}
