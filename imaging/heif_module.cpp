// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the HEIF and AVIF module (libheif).
#include "imaging/codec_modules.h"
#include "imaging/codecs.h"

extern "C" __attribute__((visibility("default"))) const imaging::HeifModule* rodivivaz_heif_module()
{
    static const imaging::HeifModule module{imaging::DecodeHeif, imaging::DecodeAvif,
                                            imaging::EncodeAvif, imaging::CheckAvifSize};
    return &module;
}
