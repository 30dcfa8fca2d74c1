// JPEG reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodeJpeg(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "jpeg: not supported yet");
}

Status EncodeJpeg(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "jpeg: not supported yet");
}

}  // namespace imaging
