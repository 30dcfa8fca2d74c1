// The TIFF files of the public suites against their reference pixels.
#include <gtest/gtest.h>

#include "support/conformance.h"

namespace {

class TiffConformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(TiffConformance, MatchesTheManifest)
{
    testsupport::CheckManifestRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Suite, TiffConformance,
                         testing::ValuesIn(testsupport::ManifestRows({"tiff"})),
                         testsupport::RowTestName);

}  // namespace
