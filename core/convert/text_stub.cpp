// SPDX-License-Identifier: GPL-3.0-or-later
// The text watermark's drawing through its module, opened when the first text is drawn.
#include "core/convert/text_render.h"
#include "imaging/module_loader.h"

imaging::Status RenderText(const std::string& text, const std::string& fontDescription,
                           TextMask& mask)
{
    mask = TextMask();
    std::string error;
    using Entry = const TextModule* (*)();
    const void* entry = imaging::LoadModuleEntry("text", "rodivivaz_text_module", error);
    if (!entry)
        return imaging::Status::Fail(imaging::ErrorCode::Library, "font: " + error);
    return reinterpret_cast<Entry>(const_cast<void*>(entry))()->render(text, fontDescription, mask);
}
