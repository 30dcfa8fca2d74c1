// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/palette_maker.h"

// libimagequant parallelises with OpenMP, whose runtime it brings; its thread count is set for
// each calling thread. Weak: without that runtime there is nothing to set.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace imaging {

std::unique_ptr<liq_attr, LiqAttrFree> NewPaletteMaker()
{
    if (omp_set_num_threads)
        omp_set_num_threads(1);
    std::unique_ptr<liq_attr, LiqAttrFree> attr(liq_attr_create());
    // Speed 4 of 1-10: libimagequant's own default, within a few per cent of the best palette
    // at a third of the time of speed 1 on photographs.
    if (attr)
        liq_set_speed(attr.get(), 4);
    return attr;
}

}  // namespace imaging
