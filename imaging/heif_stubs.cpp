// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF and AVIF through their module, opened when the first such file is met.
#include "imaging/codec_modules.h"
#include "imaging/codecs.h"
#include "imaging/module_loader.h"

namespace imaging {

namespace {

// Forwards the HEIF and AVIF calls to a table of function pointers handed out by a loadable
// module. The public functions first ask for that table, then either call through it or turn the
// loader's error text into a Library failure. No table is cached here, so each call goes through
// LoadModuleEntry again.
const HeifModule* Heif(std::string& error)
{
    using Entry = const HeifModule* (*)();
    const void* entry = LoadModuleEntry("heif", "rodivivaz_heif_module", error);
    // The entry point comes back untyped; Entry must match the signature the module exports, since
    // the cast checks nothing.
    return entry ? reinterpret_cast<Entry>(const_cast<void*>(entry))() : nullptr;
}

Status Unavailable(const char* format, const std::string& error)
{
    // The prefix names the format asked for, giving "avif: " before the loader's text.
    return Status::Fail(ErrorCode::Library, std::string(format) + ": " + error);
}

}  // namespace

Status DecodeHeif(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    std::string error;
    const HeifModule* module = Heif(error);
    return module ? module->decodeHeif(in, opt, out) : Unavailable("heif", error);
}

Status DecodeAvif(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    std::string error;
    const HeifModule* module = Heif(error);
    return module ? module->decodeAvif(in, opt, out) : Unavailable("avif", error);
}

Status EncodeAvif(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    std::string error;
    const HeifModule* module = Heif(error);
    return module ? module->encodeAvif(image, opt, out) : Unavailable("avif", error);
}

Status CheckAvifSize(uint32_t width, uint32_t height)
{
    std::string error;
    const HeifModule* module = Heif(error);
    return module ? module->checkAvifSize(width, height) : Unavailable("avif", error);
}

}  // namespace imaging
