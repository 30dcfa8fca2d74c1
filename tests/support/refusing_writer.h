// A byte sink that refuses every write, for testing how encoders report a failing output.
#pragma once

#include "imaging/byte_writer.h"

namespace testsupport {

class RefusingWriter final : public imaging::ByteWriter {
public:
    bool Write(const void*, size_t) override { return false; }
    bool Seek(uint64_t) override { return false; }
    uint64_t Tell() const override { return 0; }
    uint64_t Size() const override { return 0; }
    size_t Read(void*, size_t) override { return 0; }
};

}  // namespace testsupport
