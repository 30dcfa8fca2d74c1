// SPDX-License-Identifier: GPL-3.0-or-later
// Making each distinct watermark of a run once.
#include "core/convert/mark_cache.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/convert/text_render.h"
#include "core/convert/watermark.h"

// Both kinds of mark go through one scheme: Find hands out the entry of a key under m_mutex, and
// the entry's once flag lets one worker make the mark while others wanting the same key wait for
// it. The making itself runs without m_mutex, so different marks can be made at the same time.
// Count then adds the new bytes and empties the map when the total passes kMaxBytes.
MarkCache::MarkCache(ConvertParams params, std::shared_ptr<const imaging::Image> overlay)
    : m_params(std::move(params)), m_overlay(std::move(overlay))
{
}

uint32_t MarkCache::MarkWidth(uint32_t pictureWidth) const
{
    const double percent = m_params.m_mark.widthPercent;
    if (percent <= 0)
        return 0;
    // At least 1, since 0 would mean the mark's own size: 1 per cent of 20 pixels is 0.2, which
    // rounds to 0.
    return uint32_t(std::max(1.0, std::round(double(pictureWidth) * percent / 100.0)));
}

std::shared_ptr<MarkCache::Entry> MarkCache::Find(const Key& key)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    std::shared_ptr<Entry>& entry = m_entries[key];
    if (!entry)
        entry = std::make_shared<Entry>();
    return entry;
}

void MarkCache::Count(const Key& key, size_t bytes)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_bytes += bytes;
    if (m_bytes <= kMaxBytes)
        return;
    // Every picture with a text of its own (its name, its date) adds a mask: keep only the
    // newest once they are too many.
    const auto kept = m_entries.find(key);
    // Taken before the clear, which would drop the map's reference. The key may be gone already if
    // another worker's Count emptied the map since Find.
    std::shared_ptr<Entry> newest = kept != m_entries.end() ? kept->second : nullptr;
    m_entries.clear();
    m_bytes = 0;
    // A mark larger than the limit by itself is not kept, so the next call for it makes it again.
    if (newest && bytes <= kMaxBytes) {
        m_entries.emplace(key, std::move(newest));
        m_bytes = bytes;
    }
}

imaging::Status MarkCache::Text(const std::string& text, uint32_t width,
                                std::shared_ptr<const TextMask>& mask)
{
    const Key key("t" + text, width);
    const std::shared_ptr<Entry> entry = Find(key);
    std::call_once(entry->once, [&] {
        try {
            auto drawn = std::make_shared<TextMask>();
            entry->status = width > 0 ? RenderTextToWidth(text, m_params.m_font, width, *drawn)
                                      : RenderText(text, m_params.m_font, *drawn);
            if (entry->status && m_params.m_mark.edge != MarkEdge::None)
                *drawn = AddMaskEdge(*drawn, m_params.m_mark.edge);
            // Measured after the edge is added and before the move below leaves `drawn` null.
            const size_t bytes = drawn->isText.size();
            entry->text = std::move(drawn);
            ++m_made;
            Count(key, bytes);
        } catch (const std::bad_alloc&) {
            entry->status = imaging::Status::Fail(imaging::ErrorCode::OutOfMemory,
                                                  "text: out of memory drawing the text");
        }
    });
    mask = entry->text;
    return entry->status;
}

imaging::Status MarkCache::Overlay(uint32_t width, std::shared_ptr<const imaging::Image>& overlay)
{
    overlay = m_overlay;
    if (!m_overlay || width == 0 || width == m_overlay->Width())
        return imaging::Status::Ok();
    const Key key("i", width);
    const std::shared_ptr<Entry> entry = Find(key);
    std::call_once(entry->once, [&] {
        auto scaled = std::make_shared<imaging::Image>();
        // 400x300 scaled to width 100 gives 300 * 100 / 400 = 75.
        const double height = std::round(double(m_overlay->Height()) * width / m_overlay->Width());
        // Resample changes the image it is called on, so it works on a copy; m_overlay is shared
        // by all workers.
        entry->status = m_overlay->Clone(*scaled);
        if (entry->status)
            entry->status = scaled->Resample(width, int64_t(std::max(1.0, height)));
        if (!entry->status)
            return;
        const size_t bytes = size_t(scaled->Width()) * scaled->Height() * 4;
        entry->image = std::move(scaled);
        ++m_made;
        Count(key, bytes);
    });
    // A failure replaces the unscaled overlay set at the top with null.
    overlay = entry->status ? entry->image : nullptr;
    return entry->status;
}
