// BMP reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodeBmp(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "bmp: not supported yet");
}

Status EncodeBmp(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "bmp: not supported yet");
}

}  // namespace imaging
