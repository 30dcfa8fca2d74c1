// SPDX-License-Identifier: GPL-3.0-or-later
// The table runner for damaged files.
#include "support/bad_files.h"

#include <gtest/gtest.h>

#include "imaging/byte_reader.h"
#include "imaging/image.h"
#include "support/test_data.h"

namespace testsupport {

// Feeds in-memory files to a decoder and checks that each one is refused. Every case gets its own
// reader and image, so no position or pixels carry over from the case before.
void ExpectAllRefused(imaging::DecodeFn decode, const std::vector<BadFileCase>& cases,
                      const char* prefix)
{
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::ByteReader in(c.bytes.data(), c.bytes.size());
        imaging::Image image;
        EXPECT_STATUS(decode(in, {}, image), c.expected, prefix);
        EXPECT_FALSE(image.IsValid());
    }
}

std::vector<uint8_t> BytesOf(std::string_view text)
{
    // Copies by length, so NULs survive here; a plain literal, though, is already cut at its first
    // NUL when it converts to string_view.
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace testsupport
