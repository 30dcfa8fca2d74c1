// SPDX-License-Identifier: GPL-3.0-or-later
// Escaping control characters in messages and report lines.
#include "core/convert/one_line.h"

#include <cstdio>

// Works byte by byte: newline, tab and carriage return get their short escapes, other control
// bytes two hex digits, as in \x1b. A backslash already in the text stays as it is.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        // Unsigned, so bytes from 0x80 up are not taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            line += "\\n";
        else if (c == '\t')
            line += "\\t";
        else if (c == '\r')
            line += "\\r";
        else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else
            line += c;
    }
    return line;
}
