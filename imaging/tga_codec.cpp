// TGA reading and writing (not written yet).
#include "imaging/codecs.h"

namespace imaging {

Status DecodeTga(ByteReader&, const DecodeOptions&, Image& out)
{
    out.Clear();
    return Status::Fail(ErrorCode::Unsupported, "tga: not supported yet");
}

Status EncodeTga(const Image&, const EncodeOptions&, ByteWriter&)
{
    return Status::Fail(ErrorCode::Unsupported, "tga: not supported yet");
}

bool LooksLikeTga(const uint8_t*, size_t) { return false; }

}  // namespace imaging
