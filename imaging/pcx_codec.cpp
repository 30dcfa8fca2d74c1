// PCX reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodePcx(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "pcx: not supported yet");
}

Status EncodePcx(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "pcx: not supported yet");
}

bool LooksLikePcx(const uint8_t*, size_t) { return false; }

}  // namespace imaging
