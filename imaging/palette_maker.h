// SPDX-License-Identifier: GPL-3.0-or-later
// libimagequant, the palette maker of GIF files, as the GIF writers use it.
#pragma once

#include <memory>

#include <libimagequant.h>

namespace imaging {

struct LiqAttrFree {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct LiqImageFree {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct LiqResultFree {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
struct LiqHistogramFree {
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};

// The palette maker's settings for a GIF, null when it cannot start. Its work stays on the
// calling thread: a run already keeps every core busy with pictures, and the library's own
// threads wait by spinning, so that on a busy machine they cost several times the work itself.
std::unique_ptr<liq_attr, LiqAttrFree> NewPaletteMaker();

}  // namespace imaging
