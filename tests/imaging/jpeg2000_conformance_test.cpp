// The JPEG 2000 files (JP2 and bare code streams) of the public suites against their reference
// pixels.
#include <gtest/gtest.h>

#include "support/conformance.h"

namespace {

class Jpeg2000Conformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(Jpeg2000Conformance, MatchesTheManifest)
{
    testsupport::CheckManifestRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Suite, Jpeg2000Conformance,
                         testing::ValuesIn(testsupport::ManifestRows({"jp2", "j2k"})),
                         testsupport::RowTestName);

}  // namespace
