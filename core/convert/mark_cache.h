// SPDX-License-Identifier: GPL-3.0-or-later
// The watermarks a run draws, each made once for every distinct text and width and then
// shared by all the run's workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/convert/convert_params.h"
#include "core/convert/text_mask.h"
#include "imaging/image.h"
#include "imaging/status.h"

class MarkCache {
public:
    // What the cache keeps at most; beyond it, what was kept before is let go (the workers
    // drawing with it hold their own reference).
    static constexpr size_t kMaxBytes = size_t{256} << 20;

    // `overlay`: the image watermark at its own size, null for a text watermark.
    MarkCache(ConvertParams params, std::shared_ptr<const imaging::Image> overlay);

    // The width a mark takes on a picture `pictureWidth` wide: params' per cent of it, at
    // least 1; 0 when the mark keeps its own size.
    uint32_t MarkWidth(uint32_t pictureWidth) const;

    // The mask of `text` in params' font at `width` pixels (0: the font's own size), with
    // params' edge around it. Fails as RenderText does. Any thread.
    imaging::Status Text(const std::string& text, uint32_t width,
                         std::shared_ptr<const TextMask>& mask);

    // The overlay scaled to `width` pixels, its aspect kept (0 or its own width: itself). Any
    // thread.
    imaging::Status Overlay(uint32_t width, std::shared_ptr<const imaging::Image>& overlay);

    // How many masks were drawn and overlays scaled so far.
    size_t Made() const { return m_made.load(); }

private:
    struct Entry {
        std::once_flag once;
        imaging::Status status = imaging::Status::Ok();
        std::shared_ptr<const TextMask> text;
        std::shared_ptr<const imaging::Image> image;
    };
    using Key = std::pair<std::string, uint32_t>;  // "t" + the text, or "i"; the width

    std::shared_ptr<Entry> Find(const Key& key);
    void Count(const Key& key, size_t bytes);

    const ConvertParams m_params;
    const std::shared_ptr<const imaging::Image> m_overlay;
    std::mutex m_mutex;
    std::map<Key, std::shared_ptr<Entry>> m_entries;  // under m_mutex
    size_t m_bytes = 0;                               // under m_mutex
    std::atomic<size_t> m_made{0};
};
