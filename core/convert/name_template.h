// SPDX-License-Identifier: GPL-3.0-or-later
// Output file names made from a template: "{name}", "{n:3}", "{width}x{height}", "{date}",
// "{format}" and any literal text; the extension is always the output format's word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/status.h"

struct NameTemplate {
    enum class Field { Text, Name, Number, Width, Height, Date, Format };
    struct Piece {
        Field field = Field::Text;
        std::string text;  // Text: the literal text; Date: its format (empty: YYYY-MM-DD)
        int width = 0;     // Number: zero-padded to this many digits (0: as it comes)
    };
    std::vector<Piece> pieces;  // empty: "{name}"

    // True when a name needs the made picture (its size or its date) to be known.
    bool NeedsPicture() const;
};

// What a name is made of for one entry.
struct NameFields {
    std::string name;    // the source's file name without its last extension
    size_t number = 0;   // the entry's place in the run, from 1
    uint32_t width = 0;  // of the output picture
    uint32_t height = 0;
    std::string date;  // YYYY-MM-DD: when the picture was taken, else the file's date
    std::string_view format;
};

// Reads a template as a person types it. Invalid, naming what is wrong and what is accepted,
// for an unknown field ("{nope}"), an unclosed brace, a separator or a control character, and
// for a template that can only make an empty name or "." or "..". An empty template is
// "{name}".
imaging::Status ReadNameTemplate(std::string_view text, NameTemplate& out);

// The file name (without its extension) that `names` makes of `fields`. A name that would
// come out empty, or as "." or "..", is the source's own name instead.
std::string MakeName(const NameTemplate& names, const NameFields& fields);

// A watermark text read with the fields of the names, and {date:FORMAT} (the C library's
// strftime words: {date:%Y} is the year, {date:%d.%m.%Y} a day): anything else is the text
// itself, a brace pair that names no field ("{nope}") and a lone brace included, so that
// every text draws, as typed where it holds no field.
NameTemplate ReadMarkText(std::string_view text);

// The text that `mark` makes of `fields`; a date format applies to the day (the time of day
// is 00:00:00), and an empty date gives an empty field.
std::string MakeMarkText(const NameTemplate& mark, const NameFields& fields);
