// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the jpeg decoder, at full size and, for half the inputs, reduced
// for a thumbnail, also through the thumbnail's own path (the camera's preview, or only some
// of the scans); to the decoder by rows, whose picture (and its half-size resample through the
// ring of rows) must be the whole decoder's; and to the marker walk, whose shortened file must
// walk again.
#include <vector>

#include "fuzz/fuzz_check.h"
#include "imaging/jpeg_scans.h"
#include "imaging/jpeg_thumbnail.h"

namespace {

imaging::Status DecodeForThumbnail(imaging::ByteReader& in, const imaging::DecodeOptions& opt,
                                   imaging::Image& out)
{
    return imaging::DecodeJpegThumbnail(in, opt, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeJpeg, "jpeg", opt);
    fuzzcheck::CheckBands(data, size, imaging::DecodeJpeg, imaging::OpenJpegBands, "jpeg");
    // The thumbnail path: reduced decoding and orientation together.
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 100;
        opt.minHeight = 80;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeJpeg, "jpeg", opt);
        fuzzcheck::CheckDecode(data, size, DecodeForThumbnail, "jpeg", opt);
    }
    imaging::JpegLayout layout;
    if (imaging::WalkJpeg(data, size, 64, layout)) {
        std::vector<bool> keep(layout.scans.size());
        size_t kept = 0;
        for (size_t i = 0; i < keep.size(); ++i) {
            keep[i] = i == 0 || layout.scans[i].ss == 0;
            kept += keep[i] ? 1 : 0;
        }
        const std::vector<uint8_t> shortened = imaging::KeepScans(data, layout, keep);
        imaging::JpegLayout again;
        fuzzcheck::Require(imaging::WalkJpeg(shortened.data(), shortened.size(), 64, again) &&
                           again.scans.size() == kept);
    }
    return 0;
}
