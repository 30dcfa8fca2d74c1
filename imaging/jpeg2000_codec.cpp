// JPEG 2000 reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodeJpeg2000(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "jpeg2000: not supported yet");
}

Status EncodeJpeg2000(const Image&, const EncodeOptions&, bool, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "jpeg2000: not supported yet");
}

}  // namespace imaging
