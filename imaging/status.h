// SPDX-License-Identifier: GPL-3.0-or-later
// The result of every fallible operation of the imaging layer: a code and a message.
#pragma once

#include <string>
#include <utility>

namespace imaging {

enum class ErrorCode {
    None,
    Truncated,    // the data ends before the format says it should
    Corrupt,      // the data contradicts itself or the format
    TooLarge,     // the picture exceeds a size cap
    Unsupported,  // a valid file using a feature or format we do not read or write
    OutOfMemory,
    Io,         // the file system refused a read or write
    Library,    // a codec library reported a failure of its own
    Cancelled,  // the caller gave the work up (DecodeOptions::cancel)
    Invalid,    // a setting a person typed is outside what it may be
};

// Tests true on success. Messages are lower case and start with the format word:
// "pcx: image data ends in row 37 of 120".
class [[nodiscard]] Status {
public:
    Status() = default;

    static Status Ok() { return Status(); }
    static Status Fail(ErrorCode code, std::string message)
    {
        Status s;
        s.m_code = code;
        s.m_message = std::move(message);
        return s;
    }

    explicit operator bool() const { return m_code == ErrorCode::None; }
    ErrorCode Code() const { return m_code; }
    const std::string& Message() const { return m_message; }

private:
    ErrorCode m_code = ErrorCode::None;
    std::string m_message;
};

}  // namespace imaging
