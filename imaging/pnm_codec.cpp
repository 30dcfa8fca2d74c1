// PNM reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodePnm(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "pnm: not supported yet");
}

Status EncodePnm(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "pnm: not supported yet");
}

}  // namespace imaging
