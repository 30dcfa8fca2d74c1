// SPDX-License-Identifier: GPL-3.0-or-later
// One table runner for the decoder tests: damaged files, each refused with its reason.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "imaging/format_registry.h"
#include "imaging/status.h"

namespace testsupport {

// A file the decoder must refuse, and the error code it must refuse it with.
struct BadFileCase {
    const char* what;
    std::vector<uint8_t> bytes;
    imaging::ErrorCode expected;
};

// Decodes every case with `decode` and the default options, each under a trace of its `what`:
// expects it to fail with the case's code and a message that starts with `prefix` ("tga: "),
// and the picture to stay empty.
void ExpectAllRefused(imaging::DecodeFn decode, const std::vector<BadFileCase>& cases,
                      const char* prefix);

// The bytes of `text`, NULs included, for a file that is text at heart.
std::vector<uint8_t> BytesOf(std::string_view text);

}  // namespace testsupport
