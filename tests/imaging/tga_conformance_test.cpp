// Every tga file of the conformance suites decodes to its reference or is refused as expected.
#include <gtest/gtest.h>

#include "support/conformance.h"

namespace {

class TgaConformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(TgaConformance, MatchesTheManifest)
{
    testsupport::CheckManifestRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Suite, TgaConformance,
                         testing::ValuesIn(testsupport::ManifestRows({"tga"})),
                         testsupport::RowTestName);

}  // namespace
