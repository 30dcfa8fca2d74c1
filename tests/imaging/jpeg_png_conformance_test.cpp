// The public PNG and JPEG sample files against their reference pixels.
#include <gtest/gtest.h>

#include "support/conformance.h"

namespace {

// Hands each JPEG and PNG row of the manifest to CheckManifestRow as a test of its own; the two
// suites differ only in the format they ask ManifestRows for.
class JpegConformance : public testing::TestWithParam<testsupport::ManifestRow> {};
class PngConformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(JpegConformance, MatchesTheManifest)
{
    testsupport::CheckManifestRow(GetParam());
}
TEST_P(PngConformance, MatchesTheManifest)
{
    testsupport::CheckManifestRow(GetParam());
}

// RowTestName names each test after its row, so one file can be run alone.
INSTANTIATE_TEST_SUITE_P(Suite, JpegConformance,
                         testing::ValuesIn(testsupport::ManifestRows({"jpeg"})),
                         testsupport::RowTestName);
INSTANTIATE_TEST_SUITE_P(Suite, PngConformance,
                         testing::ValuesIn(testsupport::ManifestRows({"png"})),
                         testsupport::RowTestName);

}  // namespace
