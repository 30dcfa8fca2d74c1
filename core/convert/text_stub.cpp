// SPDX-License-Identifier: GPL-3.0-or-later
// The text watermark's drawing through its module, opened when the first text is drawn.
#include "core/convert/text_render.h"
#include "imaging/module_loader.h"

namespace {

// The module, opened on first use; null with the reason in `error` when it cannot be.
const TextModule* Module(std::string& error)
{
    using Entry = const TextModule* (*)();
    const void* entry = imaging::LoadModuleEntry("text", "rodivivaz_text_module", error);
    return entry ? reinterpret_cast<Entry>(const_cast<void*>(entry))() : nullptr;
}

}  // namespace

imaging::Status RenderText(const std::string& text, const std::string& fontDescription,
                           TextMask& mask)
{
    mask = TextMask();
    std::string error;
    const TextModule* module = Module(error);
    if (!module)
        return imaging::Status::Fail(imaging::ErrorCode::Library, "font: " + error);
    return module->render(text, fontDescription, mask);
}

imaging::Status RenderTextToWidth(const std::string& text, const std::string& fontDescription,
                                  uint32_t width, TextMask& mask)
{
    mask = TextMask();
    std::string error;
    const TextModule* module = Module(error);
    if (!module)
        return imaging::Status::Fail(imaging::ErrorCode::Library, "font: " + error);
    return module->renderToWidth(text, fontDescription, width, mask);
}
