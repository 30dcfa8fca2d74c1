// SPDX-License-Identifier: GPL-3.0-or-later
// Reading MANIFEST.tsv and checking one row against its reference pixels.
#include "support/conformance.h"

#include <fstream>
#include <sstream>

#include "imaging/image_io.h"
#include "support/test_data.h"

namespace testsupport {

namespace {

// Turns a tab-separated manifest into rows, selects them by format for parameterised tests, and
// checks one row at a time. The manifest is parsed once and shared by later calls. A check loads
// the row's file, judges success or refusal by the `expect` column, and only then compares pixels,
// trying the second reference when the first does not match.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    // getline gives no field after a final tab, so a line ending in an empty column comes out one
    // field short.
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

std::vector<ManifestRow> ReadManifest()
{
    std::vector<ManifestRow> rows;
    std::ifstream in(DataPath("conformance/MANIFEST.tsv"));
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        // Indexes up to 9 are read below, so shorter lines, blank ones included, are skipped.
        if (f.size() < 10)
            continue;
        ManifestRow row;
        row.path = f[0];
        row.format = f[1];
        row.variant = f[2];
        row.expect = f[3];
        row.notes = f[4];
        row.reference = f[5];
        // "-" means an exact match; stoi throws on text that does not start with a number.
        row.tolerance = f[7] == "-" ? 0 : std::stoi(f[7]);
        row.alpha = f[8];
        row.altReference = f[9];
        rows.push_back(row);
    }
    return rows;
}

// Compares the decoded picture with one reference; returns an empty string when it matches.
std::string Compare(const imaging::Image& image, const ManifestRow& row, const std::string& ref)
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!ReadReferencePng(DataPath("conformance/" + ref), width, height, rgba))
        return "cannot read reference " + ref;
    if (width != image.Width() || height != image.Height())
        return "size " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) +
               ", reference " + std::to_string(width) + "x" + std::to_string(height);
    // With "optional", a picture without an alpha plane skips the alpha check, whereas "exact"
    // treats it as 255 everywhere and compares that.
    bool alphaOptionalOpaque = row.alpha == "optional" && !image.HasAlpha();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* got = image.Row(y);
        for (uint32_t x = 0; x < width; ++x) {
            // The reference has four bytes per pixel and no row padding: at width 10, pixel 3,2
            // starts at (2 * 10 + 3) * 4 = 92. The decoded row has three, with alpha kept apart.
            const uint8_t* want = &rgba[(size_t(y) * width + x) * 4];
            const int gotAlpha = image.HasAlpha() ? image.AlphaRow(y)[x] : 255;
            const bool checkAlpha =
                row.alpha == "exact" || (row.alpha == "optional" && !alphaOptionalOpaque);
            if (checkAlpha && std::abs(gotAlpha - want[3]) > row.tolerance)
                return "alpha at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       std::to_string(gotAlpha) + ", reference " + std::to_string(want[3]);
            // Colour under full transparency is not compared, but both sides must be exactly 0. An
            // alpha of 0 against 1 may pass the tolerance and still have its colours checked.
            if (checkAlpha && gotAlpha == 0 && want[3] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(got[x * 3 + c]) - int(want[c])) > row.tolerance)
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                           std::to_string(got[x * 3]) + "/" + std::to_string(got[x * 3 + 1]) + "/" +
                           std::to_string(got[x * 3 + 2]) + ", reference " +
                           std::to_string(want[0]) + "/" + std::to_string(want[1]) + "/" +
                           std::to_string(want[2]);
        }
    }
    return {};
}

}  // namespace

// The local static is filled on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<ManifestRow>& Manifest()
{
    static const std::vector<ManifestRow> rows = ReadManifest();
    return rows;
}

// Keeps the manifest's order; a format listed twice in `formats` yields its rows twice.
std::vector<ManifestRow> ManifestRows(const std::vector<std::string>& formats)
{
    std::vector<ManifestRow> rows;
    for (const ManifestRow& row : Manifest())
        for (const std::string& format : formats)
            if (row.format == format)
                rows.push_back(row);
    return rows;
}

// GoogleTest wants letters, digits and underscores, so "bmp/a-1.bmp" becomes "bmp_a_1_bmp". Paths
// that differ only in punctuation would get the same name, and names must be unique within a
// suite.
std::string RowTestName(const testing::TestParamInfo<ManifestRow>& info)
{
    std::string name = info.param.path;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

void CheckManifestRow(const ManifestRow& row, bool eitherMustMatch)
{
    SCOPED_TRACE(row.path + " (" + row.variant + ")");
    imaging::Image image;
    const imaging::Status status =
        imaging::LoadFile(DataPath("conformance/" + row.path), imaging::ImageType::None, {}, image);
    if (row.expect == "fail") {
        EXPECT_FALSE(static_cast<bool>(status)) << "decoded a file that must be refused";
        EXPECT_FALSE(image.IsValid());
        EXPECT_FALSE(status.Message().empty());
        return;
    }
    if (row.expect == "decode") {
        ASSERT_TRUE(static_cast<bool>(status)) << status.Message();
    }
    // A "decode" row that failed has already left through the ASSERT, so a refusal here belongs to
    // an "either" row. It must still give a message and leave no picture.
    if (!status) {
        EXPECT_FALSE(image.IsValid());
        EXPECT_FALSE(status.Message().empty());
        return;
    }
    ASSERT_TRUE(image.IsValid());
    // Without a reference, a valid picture is all that can be asked. "either" rows go on to the
    // comparison only when the caller wants it.
    if (row.reference == "-" || (row.expect == "either" && !eitherMustMatch))
        return;
    // The first mismatch is kept, so when the second reference fails too, the report describes the
    // main one.
    const std::string first = Compare(image, row, row.reference);
    if (first.empty())
        return;
    if (row.altReference != "-" && Compare(image, row, row.altReference).empty())
        return;
    ADD_FAILURE() << first;
}

}  // namespace testsupport
