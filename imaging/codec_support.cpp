// SPDX-License-Identifier: GPL-3.0-or-later
// The helpers every codec shares.
#include "imaging/codec_support.h"

#include <cctype>

namespace imaging {

// Puts codec failures into one form: Keep holds a library's complaint until LibraryFail appends it
// to a Status, CheckSides words its refusals with the same format prefix, and a failed allocation
// during a library's write becomes false.
bool WriteFromLibrary(ByteWriter& out, const void* src, size_t n)
{
    try {
        return out.Write(src, n);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void LibraryMessages::Keep(const char* text)
{
    // Emptiness marks the slot as free, so a message of nothing but white space leaves it open for
    // the next one.
    if (!m_first.empty() || !text)
        return;
    try {
        std::string message(text);
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
            message.pop_back();
        // Assigned last, so a failed allocation above leaves m_first empty.
        m_first = std::move(message);
    } catch (const std::bad_alloc&) {
    }
}

Status LibraryFail(const char* format, ErrorCode code, const std::string& what,
                   const LibraryMessages& messages)
{
    std::string text = std::string(format) + ": " + what;
    if (!messages.Empty())
        text += " (" + messages.First() + ")";
    return Status::Fail(code, text);
}

std::string LowerFirst(std::string text)
{
    // The second letter decides: "A file" keeps its capital, since a space is not lower case.
    if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Status CheckSides(const char* format, uint32_t width, uint32_t height, uint64_t maxSide,
                  const char* whose)
{
    // The limit itself passes: with 65500, a side of 65501 is the first refused.
    if (width <= maxSide && height <= maxSide)
        return Status::Ok();
    return Status::Fail(ErrorCode::TooLarge, std::string(format) + ": " + std::to_string(width) +
                                                 " x " + std::to_string(height) +
                                                 " pixels exceeds " + whose + " limit of " +
                                                 std::to_string(maxSide) + " pixels a side");
}

}  // namespace imaging
