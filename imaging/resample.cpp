// Bicubic resampling (not written yet).
#include "imaging/image.h"

namespace imaging {

Status Image::Resample(int64_t, int64_t)
{
    return Status::Fail(ErrorCode::Unsupported, "resample: not written yet");
}

}  // namespace imaging
