// PNM decoding and encoding: conformance files, damaged headers, variants and round trips.
#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/conformance.h"
#include "support/test_data.h"

namespace {

class PnmConformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(PnmConformance, MatchesTheManifest) { testsupport::CheckManifestRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Suite, PnmConformance,
                         testing::ValuesIn(testsupport::ManifestRows({"pnm"})),
                         testsupport::RowTestName);

}  // namespace
