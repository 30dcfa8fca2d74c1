// Every bmp file of the conformance suites decodes to its reference or is refused as expected.
#include <gtest/gtest.h>

#include "support/conformance.h"

namespace {

class BmpConformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(BmpConformance, MatchesTheManifest) { testsupport::CheckManifestRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Suite, BmpConformance, testing::ValuesIn(testsupport::ManifestRows({"bmp"})),
                         testsupport::RowTestName);

}  // namespace
