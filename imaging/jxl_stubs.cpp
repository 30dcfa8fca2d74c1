// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG XL through its module, opened when the first such file is met.
#include "imaging/codec_modules.h"
#include "imaging/codecs.h"
#include "imaging/module_loader.h"

namespace imaging {

namespace {

// DecodeJxl, EncodeJxl and CheckJxlSize each get the module's table of functions here and pass
// their arguments on unchanged. Null means the module or its entry could not be had, and `error`
// then holds the reason for their Status.
const JxlModule* Jxl(std::string& error)
{
    using Entry = const JxlModule* (*)();
    const void* entry = LoadModuleEntry("jxl", "rodivivaz_jxl_module", error);
    // The entry is a function, called only when found; const has to go before the cast to a
    // function pointer.
    return entry ? reinterpret_cast<Entry>(const_cast<void*>(entry))() : nullptr;
}

// Puts the format first, as in "jxl: the jxl module has no entry ...".
Status Unavailable(const char* format, const std::string& error)
{
    return Status::Fail(ErrorCode::Library, std::string(format) + ": " + error);
}

}  // namespace

Status DecodeJxl(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    std::string error;
    const JxlModule* module = Jxl(error);
    return module ? module->decodeJxl(in, opt, out) : Unavailable("jxl", error);
}

Status EncodeJxl(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    std::string error;
    const JxlModule* module = Jxl(error);
    return module ? module->encodeJxl(image, opt, out) : Unavailable("jxl", error);
}

Status CheckJxlSize(uint32_t width, uint32_t height)
{
    std::string error;
    const JxlModule* module = Jxl(error);
    return module ? module->checkJxlSize(width, height) : Unavailable("jxl", error);
}

}  // namespace imaging
