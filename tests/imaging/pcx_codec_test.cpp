// PCX decoding and encoding: conformance files, damaged headers, layouts and round trips.
#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/conformance.h"
#include "support/test_data.h"

namespace {

class PcxConformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(PcxConformance, MatchesTheManifest) { testsupport::CheckManifestRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Suite, PcxConformance,
                         testing::ValuesIn(testsupport::ManifestRows({"pcx"})),
                         testsupport::RowTestName);

}  // namespace
