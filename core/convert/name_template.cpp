// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and expanding output name templates.
#include "core/convert/name_template.h"

#include <cstdio>
#include <ctime>

namespace {

// Reading turns a template into a list of pieces, each literal text or a field, and FillPieces
// later joins them with one entry's values. Both readers recognise fields through ReadField but
// treat the rest differently: ReadNameTemplate refuses what names no field, while ReadMarkText
// keeps it as typed. MakeName falls back to the source's name when the result cannot be a file
// name; MakeMarkText returns whatever comes out, even an empty text.
const char* const kFields = "{name}, {n}, {n:3}, {width}, {height}, {date}, {format}";

imaging::Status Refuse(std::string_view text, const std::string& why)
{
    return imaging::Status::Fail(imaging::ErrorCode::Invalid,
                                 "name template '" + std::string(text) + "': " + why);
}

// The field `name` (what stands between the braces) names, into `piece`; false for none.
// `withDateFormat`: {date:FORMAT} too.
bool ReadField(std::string_view name, NameTemplate::Piece& piece, bool withDateFormat)
{
    using Field = NameTemplate::Field;
    piece = NameTemplate::Piece();
    // The match is exact: "n:3" gives width 3 from its one digit, while "n:0", "n:12" and a
    // "date:" with nothing after it name no field.
    if (name == "name")
        piece.field = Field::Name;
    else if (name == "n")
        piece.field = Field::Number;
    else if (name.size() == 3 && name.substr(0, 2) == "n:" && name[2] >= '1' && name[2] <= '9')
        piece = {Field::Number, std::string(), name[2] - '0'};
    else if (name == "width")
        piece.field = Field::Width;
    else if (name == "height")
        piece.field = Field::Height;
    else if (name == "date")
        piece.field = Field::Date;
    else if (withDateFormat && name.size() > 5 && name.substr(0, 5) == "date:")
        piece = {Field::Date, std::string(name.substr(5)), 0};
    else if (name == "format")
        piece.field = Field::Format;
    else
        return false;
    return true;
}

std::string NumberText(const NameTemplate::Piece& piece, size_t number)
{
    char digits[32];
    // The `*` takes the width from piece.width: number 7 at width 3 gives "007", at width 0 "7",
    // and 1234 at width 3 stays whole.
    std::snprintf(digits, sizeof digits, "%0*zu", piece.width, number);
    return digits;
}

// "YYYY-MM-DD" in `format`; empty for a date that is not one or a format that makes nothing.
std::string FormatDate(const std::string& date, const std::string& format)
{
    tm day{};
    if (date.size() != 10 ||
        std::sscanf(date.c_str(), "%4d-%2d-%2d", &day.tm_year, &day.tm_mon, &day.tm_mday) != 3)
        return std::string();
    // A tm counts years from 1900 and months from 0, so 2024-03-09 becomes 124, 2, 9.
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    // mktime may rewrite the date and the hour it is given, so it gets a copy; `day` keeps the
    // date as written and midnight.
    tm normal = day;
    (void)std::mktime(&normal);  // fills in the day of the week and of the year
    day.tm_wday = normal.tm_wday;
    day.tm_yday = normal.tm_yday;
    char made[256];
    // strftime returns 0 when the result does not fit, and the buffer's content is then
    // unspecified; taking `length` characters makes that an empty string.
    const size_t length = std::strftime(made, sizeof made, format.c_str(), &day);
    return std::string(made, length);
}

}  // namespace

bool NameTemplate::NeedsPicture() const
{
    for (const Piece& piece : pieces)
        if (piece.field == Field::Width || piece.field == Field::Height ||
            piece.field == Field::Date)
            return true;
    return false;
}

imaging::Status ReadNameTemplate(std::string_view text, NameTemplate& out)
{
    out = NameTemplate();
    using Field = NameTemplate::Field;
    bool onlyLiteral = true;
    std::string literal;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Unsigned, because where char is signed the bytes of UTF-8 letters are negative and would
        // pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return Refuse(text, "a control character cannot be part of a file name");
        if (c == '/')
            return Refuse(text, "'/' would put the file outside the output folder");
        if (c == '}')
            return Refuse(text, "'}' without its '{'");
        if (c != '{') {
            literal += c;
            ++i;
            continue;
        }
        const size_t close = text.find('}', i);
        if (close == std::string_view::npos)
            return Refuse(text, "'{' without its '}'");
        // For "{n:3}" at i = 0, close is 4 and the name is the 3 characters from 1, "n:3".
        const std::string_view name = text.substr(i + 1, close - i - 1);
        // The literal gathered so far goes in before the field, keeping the order of the text:
        // "a_{n}" gives Text "a_", then Number.
        if (!literal.empty())
            out.pieces.push_back({Field::Text, literal, 0});
        literal.clear();
        NameTemplate::Piece piece;
        if (!ReadField(name, piece, false))
            return Refuse(text, "unknown field {" + std::string(name) + "}; use " + kFields);
        out.pieces.push_back(piece);
        onlyLiteral = false;
        i = close + 1;
    }
    if (!literal.empty())
        out.pieces.push_back({Field::Text, literal, 0});
    // Without a field, `literal` still holds the whole text, so the name is known here. With
    // fields it depends on the entry, and MakeName checks it then.
    if (onlyLiteral && (literal == "." || literal == ".."))
        return Refuse(text, "'" + literal + "' is no file name");
    return imaging::Status::Ok();
}

namespace {

// The pieces with the fields filled in (a date piece with a format of its own written in it).
std::string FillPieces(const NameTemplate& pieces, const NameFields& fields)
{
    std::string made;
    using Field = NameTemplate::Field;
    for (const NameTemplate::Piece& piece : pieces.pieces) {
        switch (piece.field) {
        case Field::Text:
            made += piece.text;
            break;
        case Field::Name:
            made += fields.name;
            break;
        case Field::Number:
            made += NumberText(piece, fields.number);
            break;
        case Field::Width:
            made += std::to_string(fields.width);
            break;
        case Field::Height:
            made += std::to_string(fields.height);
            break;
        case Field::Date:
            made += piece.text.empty() ? fields.date : FormatDate(fields.date, piece.text);
            break;
        case Field::Format:
            made += std::string(fields.format);
            break;
        }
    }
    return made;
}

}  // namespace

std::string MakeName(const NameTemplate& names, const NameFields& fields)
{
    if (names.pieces.empty())
        return fields.name;
    const std::string made = FillPieces(names, fields);
    // Reached, for example, by "{date}" alone when the entry has no date.
    if (made.empty() || made == "." || made == "..")
        return fields.name;
    return made;
}

NameTemplate ReadMarkText(std::string_view text)
{
    NameTemplate out;
    std::string literal;
    for (size_t i = 0; i < text.size();) {
        const size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        NameTemplate::Piece piece;
        // Only the one character is kept as text and the scan goes on right after it, so a field
        // behind a stray brace is still found: "{{n}" gives Text "{", then Number. Testing npos
        // first keeps ReadField from being called without a closing brace.
        if (close == std::string_view::npos ||
            !ReadField(text.substr(i + 1, close - i - 1), piece, true)) {
            literal += text[i++];
            continue;
        }
        if (!literal.empty())
            out.pieces.push_back({NameTemplate::Field::Text, literal, 0});
        literal.clear();
        out.pieces.push_back(piece);
        i = close + 1;
    }
    if (!literal.empty())
        out.pieces.push_back({NameTemplate::Field::Text, literal, 0});
    return out;
}

std::string MakeMarkText(const NameTemplate& mark, const NameFields& fields)
{
    return FillPieces(mark, fields);
}
