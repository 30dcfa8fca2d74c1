// TIFF reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodeTiff(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "tiff: not supported yet");
}

Status EncodeTiff(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "tiff: not supported yet");
}

}  // namespace imaging
