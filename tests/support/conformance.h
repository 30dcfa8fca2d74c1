// SPDX-License-Identifier: GPL-3.0-or-later
// The public conformance suites under tests/data/conformance, driven by their MANIFEST.tsv.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

struct ManifestRow {
    std::string path;    // relative to tests/data/conformance
    std::string format;  // "bmp", "png", "tga", ... by content
    std::string variant;
    std::string expect;  // "decode", "fail" or "either"
    std::string notes;
    std::string reference;     // relative path of the expected RGBA PNG, "-" for none
    int tolerance = 0;         // largest channel difference accepted
    std::string alpha;         // "exact", "optional" or "ignore"
    std::string altReference;  // a second accepted picture, "-" for none
};

// Every row of the manifest.
const std::vector<ManifestRow>& Manifest();

// The rows whose format column is one of `formats`.
std::vector<ManifestRow> ManifestRows(const std::vector<std::string>& formats);

// A test-name-safe form of the row's path.
std::string RowTestName(const testing::TestParamInfo<ManifestRow>& info);

// Decodes the row's file by content and checks the outcome:
//  decode - must decode and match the reference within the tolerance;
//  fail   - must be refused with a message starting with a format word, leaving no picture;
//  either - must not crash; when `eitherMustMatch` and it decodes, it must match the reference.
void CheckManifestRow(const ManifestRow& row, bool eitherMustMatch = true);

inline void PrintTo(const ManifestRow& row, std::ostream* os)
{
    *os << row.path;
}

}  // namespace testsupport
