// Laying one picture over another (not written yet).
#include "imaging/image.h"

namespace imaging {

void Image::Mix(const Image&, int64_t, int64_t) {}

}  // namespace imaging
