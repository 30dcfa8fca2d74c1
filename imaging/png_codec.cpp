// PNG reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodePng(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "png: not supported yet");
}

Status EncodePng(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "png: not supported yet");
}

}  // namespace imaging
