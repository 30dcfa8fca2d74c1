// SPDX-License-Identifier: GPL-3.0-or-later
// PNM reading (P1-P6 plain and binary, maxval 1 to 65535, and PAM) and writing (binary P6).
#include <cstring>
#include <string>
#include <vector>

#include "imaging/band_codecs.h"
#include "imaging/codec_support.h"
#include "imaging/codecs.h"

namespace imaging {

namespace {

// Turns a PNM or PAM file held in a ByteReader into 8-bit RGB rows with optional alpha, and hands
// the writing of pictures to a band sink. DecodePnm runs DecodeData, which first lets ReadHeader
// fill a PnmHeader and leave the reader on the first raster byte. The sizes are then checked
// against the bytes that remain before the picture is allocated, and rows are converted one at a
// time through a lookup table and StoreRow. The reader's position is the state these steps share,
// so they must run in that order. Failures travel back as a Status with a message.
constexpr uint32_t kMaxMaxval = 65535;
// Longer PAM keywords and tuple types exist in no writer; the caps keep the header loop short.
constexpr size_t kMaxWordLength = 32;

// ReadHeader fills this in, and the width and height are still unchecked when it returns;
// DecodeData tests them before using them in any size. For P1 to P6 the channels and flags follow
// from the kind, while a PAM header gives the channels itself and leaves both flags false.
struct PnmHeader {
    char kind = 0;  // the digit after 'P'
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 1;
    uint32_t channels = 1;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    bool plain = false;     // samples written as decimal text
    bool bitmap = false;    // P1 and P4: one bit a pixel, 1 is black
};

bool IsSpace(uint8_t c)
{
    // Written out rather than left to isspace, whose answer depends on the locale and which is
    // undefined for negative char values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// A byte as a message shows it: the character in quotes when printable, else its code.
std::string ByteText(uint8_t c)
{
    // The limits take in the space and leave out 0x7f, so a line feed is shown as byte 0x0a, one
    // hex digit from each half of the byte.
    if (c >= 0x20 && c < 0x7f)
        return std::string("'") + char(c) + "'";
    static const char digits[] = "0123456789abcdef";
    return std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
}

// Text from the file as a message shows it, unprintable bytes as '?'.
std::string Printable(std::string text)
{
    // The text came by value, so the caller's word stays as read and only the copy for the message
    // changes. Comparing as uint8_t matters where char is signed: bytes from 0x80 up would
    // otherwise be negative.
    for (char& c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7f)
            c = '?';
    return text;
}

// Skips white space and comments (from '#' to the end of the line).
void SkipSpaceAndComments(ByteReader& in)
{
    uint8_t c = 0;
    // Stops without consuming the first byte that is neither white space nor '#', or at the end of
    // the input. It reports nothing, so callers must look for the end themselves. A comment closed
    // by a carriage return leaves the line feed of a CR LF pair, which the next turn skips as
    // white space.
    while (const uint8_t* p = in.Peek(1)) {
        if (IsSpace(*p)) {
            in.Skip(1);
        } else if (*p == '#') {
            while (in.ReadU8(c) && c != '\n' && c != '\r') {
            }
        } else {
            return;
        }
    }
}

// Reads a decimal number of the header after white space and comments.
Status ReadHeaderNumber(ByteReader& in, const char* what, uint32_t& value)
{
    SkipSpaceAndComments(in);
    const uint8_t* p = in.Peek(1);
    if (!p)
        return Status::Fail(ErrorCode::Truncated,
                            std::string("pnm: the header ends before the ") + what);
    if (!IsDigit(*p))
        return Status::Fail(ErrorCode::Corrupt, std::string("pnm: the ") + what +
                                                    " is not a number (found " + ByteText(*p) +
                                                    ")");
    uint64_t v = 0;
    // The limit is tested after every digit, so v is at most 0xffffffff before it is multiplied by
    // ten and the 64-bit sum cannot wrap. Leading zeros are accepted.
    while ((p = in.Peek(1)) && IsDigit(*p)) {
        v = v * 10 + (*p - '0');
        if (v > 0xffffffffu)
            return Status::Fail(ErrorCode::Corrupt,
                                std::string("pnm: the ") + what + " does not fit in 32 bits");
        in.Skip(1);
    }
    // The byte after the number is looked at but not consumed. ReadHeader depends on this: after
    // the last number of a binary header it takes exactly one white space byte itself, and taking
    // one here too would shift the raster by a byte. A null p means the input ended right after
    // the digits, which is accepted here.
    if (p && !IsSpace(*p) && *p != '#')
        return Status::Fail(ErrorCode::Corrupt,
                            std::string("pnm: the ") + what + " is followed by " + ByteText(*p));
    value = uint32_t(v);
    return Status::Ok();
}

Status CheckMaxval(uint32_t maxval)
{
    // The lower limit keeps ScaleTable from dividing by zero, and the upper one caps its table at
    // 65536 entries and lets a sample fit in two bytes.
    if (maxval < 1 || maxval > kMaxMaxval)
        return Status::Fail(ErrorCode::Corrupt,
                            "pnm: maxval " + std::to_string(maxval) + " is outside 1 to 65535");
    return Status::Ok();
}

// Reads the next PAM header word (letters, digits, '_') into `word`.
Status ReadWord(ByteReader& in, std::string& word)
{
    word.clear();
    while (const uint8_t* p = in.Peek(1)) {
        // Only white space ends a word, so other bytes are gathered too and refused later as an
        // unknown header line. A word of 32 bytes passes and the 33rd byte is an error.
        if (IsSpace(*p))
            break;
        if (word.size() == kMaxWordLength)
            return Status::Fail(ErrorCode::Corrupt,
                                "pnm: pam header word '" + Printable(word) + "...' is too long");
        word.push_back(char(*p));
        in.Skip(1);
    }
    return Status::Ok();
}

// The lines of a PAM header after "P7": WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE and ENDHDR.
Status ReadPamHeader(ByteReader& in, PnmHeader& h)
{
    // The flags record which lines were seen, because PnmHeader has usable defaults for depth and
    // maxval and a missing line could not be told from the values alone.
    bool haveWidth = false, haveHeight = false, haveDepth = false, haveMaxval = false;
    std::string tupleType;
    std::string word;
    for (;;) {
        SkipSpaceAndComments(in);
        // Without this test the end of the input would give an empty word and be reported as an
        // unknown line instead of a truncated file.
        if (in.Remaining() == 0)
            return Status::Fail(ErrorCode::Truncated, "pnm: pam header has no ENDHDR");
        if (Status s = ReadWord(in, word); !s)
            return s;
        if (word == "ENDHDR") {
            uint8_t c = 0;
            // Only a line feed ends this line, so after "ENDHDR" with CR LF both bytes are
            // consumed and the reader stands on the first sample. White space must not be skipped
            // beyond that, since a sample may have the value of a space or line feed.
            while (in.ReadU8(c) && c != '\n') {
            }
            break;
        }
        if (word == "TUPLTYPE") {
            // The value is the rest of the line; several TUPLTYPE lines are joined.
            while (const uint8_t* p = in.Peek(1)) {
                if (*p != ' ' && *p != '\t')
                    break;
                in.Skip(1);
            }
            std::string value;
            uint8_t c = 0;
            while (in.ReadU8(c) && c != '\n' && c != '\r') {
                if (value.size() == kMaxWordLength)
                    return Status::Fail(ErrorCode::Corrupt, "pnm: pam tuple type '" +
                                                                Printable(value) +
                                                                "...' is too long");
                value.push_back(char(c));
            }
            // Trailing blanks would make the exact comparison with the known names fail.
            while (!value.empty() && IsSpace(uint8_t(value.back())))
                value.pop_back();
            tupleType += tupleType.empty() ? value : " " + value;
            if (tupleType.size() > kMaxWordLength)
                return Status::Fail(ErrorCode::Corrupt, "pnm: pam tuple type is too long");
            continue;
        }
        // Each comma expression sets the flag and then yields the address of the field to fill, so
        // one call below serves all four lines. The lines may come in any order, and a repeated
        // one overwrites the earlier value.
        uint32_t* field = word == "WIDTH"    ? (haveWidth = true, &h.width)
                          : word == "HEIGHT" ? (haveHeight = true, &h.height)
                          : word == "DEPTH"  ? (haveDepth = true, &h.channels)
                          : word == "MAXVAL" ? (haveMaxval = true, &h.maxval)
                                             : nullptr;
        if (!field)
            return Status::Fail(ErrorCode::Corrupt,
                                "pnm: unknown pam header line '" + Printable(word) + "'");
        const std::string what = "pam " + word;  // one of the four names above
        if (Status s = ReadHeaderNumber(in, what.c_str(), *field); !s)
            return s;
    }
    if (!haveWidth || !haveHeight || !haveDepth || !haveMaxval)
        return Status::Fail(ErrorCode::Corrupt,
                            std::string("pnm: pam header lacks ") + (!haveWidth    ? "WIDTH"
                                                                     : !haveHeight ? "HEIGHT"
                                                                     : !haveDepth  ? "DEPTH"
                                                                                   : "MAXVAL"));
    if (Status s = CheckMaxval(h.maxval); !s)
        return s;
    const struct {
        const char* name;
        uint32_t depth;
    } known[] = {
        {"BLACKANDWHITE", 1},       {"GRAYSCALE", 1},       {"RGB", 3},
        {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4},
    };
    // With no tuple type the depth alone decides the layout, so 2 is taken as grey and alpha and 4
    // as RGB and alpha. Depths outside 1 to 4 stop here, because StoreRow has no case for them.
    if (tupleType.empty()) {
        if (h.channels < 1 || h.channels > 4)
            return Status::Fail(ErrorCode::Unsupported, "pnm: pam depth " +
                                                            std::to_string(h.channels) +
                                                            " without a tuple type");
        return Status::Ok();
    }
    for (const auto& k : known)
        if (tupleType == k.name) {
            if (h.channels != k.depth)
                return Status::Fail(ErrorCode::Corrupt,
                                    "pnm: pam tuple type " + tupleType + " with depth " +
                                        std::to_string(h.channels) + " instead of " +
                                        std::to_string(k.depth));
            return Status::Ok();
        }
    return Status::Fail(ErrorCode::Unsupported,
                        "pnm: pam tuple type '" + Printable(tupleType) + "' is not one we read");
}

Status ReadHeader(ByteReader& in, PnmHeader& h)
{
    uint8_t magic[3] = {};
    if (!in.Read(magic, 2))
        return Status::Fail(ErrorCode::Truncated,
                            "pnm: file of " + std::to_string(in.Size()) + " bytes has no header");
    if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '7')
        return Status::Fail(ErrorCode::Corrupt, "pnm: the file does not start with P1 to P7");
    h.kind = char(magic[1]);
    const uint8_t* next = in.Peek(1);
    if (!next)
        return Status::Fail(ErrorCode::Truncated, "pnm: the header ends after the magic number");
    if (!IsSpace(*next) && *next != '#')
        return Status::Fail(ErrorCode::Corrupt, std::string("pnm: magic number P") + h.kind +
                                                    " is not followed by white space");
    // PAM leaves bitmap false even for BLACKANDWHITE, so its samples are whole bytes and 1 becomes
    // 255, white, whereas a 1 in P1 or P4 becomes black.
    if (h.kind == '7')
        return ReadPamHeader(in, h);

    h.plain = h.kind <= '3';
    h.bitmap = h.kind == '1' || h.kind == '4';
    h.channels = h.kind == '3' || h.kind == '6' ? 3 : 1;
    if (Status s = ReadHeaderNumber(in, "width", h.width); !s)
        return s;
    if (Status s = ReadHeaderNumber(in, "height", h.height); !s)
        return s;
    if (h.bitmap) {
        // Bitmap headers carry no maxval; 1 gives ScaleTable the two entries it swaps.
        h.maxval = 1;
    } else {
        if (Status s = ReadHeaderNumber(in, "maxval", h.maxval); !s)
            return s;
        if (Status s = CheckMaxval(h.maxval); !s)
            return s;
    }
    if (!h.plain) {
        // The raster starts after exactly one white space character.
        uint8_t c = 0;
        if (!in.ReadU8(c))
            return Status::Fail(ErrorCode::Truncated, "pnm: the file ends after the header");
        if (!IsSpace(c))
            return Status::Fail(ErrorCode::Corrupt,
                                "pnm: the header is not followed by white space");
    }
    return Status::Ok();
}

std::string RowText(uint32_t y, uint32_t height)
{
    // Rows are counted from 0 in the code and from 1 in messages.
    return std::to_string(y + 1) + " of " + std::to_string(height);
}

// Maps each sample value to 8 bits, rounding; values above maxval count as maxval.
std::vector<uint8_t> ScaleTable(uint32_t maxval, bool bitmap)
{
    // Needs maxval from 1 to 65535, which the header reading ensures. Adding half of maxval rounds
    // to nearest: with maxval 1023, sample 512 gives (130560 + 511) / 1023 = 128, where plain
    // division would give 127. The table has no entry above maxval, so callers must test a sample
    // before using it as an index.
    std::vector<uint8_t> table(maxval + 1);
    for (uint32_t v = 0; v <= maxval; ++v)
        table[v] = uint8_t((uint64_t{v} * 255 + maxval / 2) / maxval);
    if (bitmap) {
        table[0] = 255;
        table[1] = 0;
    }
    return table;
}

// Spreads one row of 8-bit samples over the picture's RGB and alpha.
void StoreRow(const uint8_t* samples, uint32_t width, uint32_t channels, uint8_t* rgb,
              uint8_t* alpha)
{
    // For 2 and 4 channels alpha must point to a row of width bytes; for 1 and 3 it is not touched
    // and may be null.
    switch (channels) {
    case 1:
    case 2:
        for (uint32_t x = 0; x < width; ++x) {
            rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = samples[x * channels];
            if (channels == 2)
                alpha[x] = samples[x * 2 + 1];
        }
        break;
    case 3:
        std::memcpy(rgb, samples, size_t{width} * 3);
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(rgb + x * 3, samples + x * 4, 3);
            alpha[x] = samples[x * 4 + 3];
        }
        break;
    default:
        break;
    }
}

// Reads the next plain sample: a decimal number, or for P1 a single '0' or '1'.
// Returns false with `s` set when the data ends or holds something else.
bool ReadPlainSample(ByteReader& in, bool bitmap, uint32_t& value, Status& s, uint32_t y,
                     uint32_t height)
{
    SkipSpaceAndComments(in);
    const uint8_t* p = in.Peek(1);
    if (!p) {
        s = Status::Fail(ErrorCode::Truncated, "pnm: image data ends in row " + RowText(y, height));
        return false;
    }
    // In P1 each digit is a sample of its own, so "0110" holds four pixels and needs no
    // separators; a digit from 2 up is an error there.
    if (!IsDigit(*p) || (bitmap && *p > '1')) {
        s = Status::Fail(ErrorCode::Corrupt, "pnm: unexpected " + ByteText(*p) +
                                                 " in the samples of row " + RowText(y, height));
        return false;
    }
    if (bitmap) {
        value = *p - '0';
        in.Skip(1);
        return true;
    }
    // Values past 65535 are above every maxval; stop counting there so the number stays small.
    uint32_t v = 0;
    // The remaining digits are still consumed, or they would be read as the next sample. 999999
    // stops growing at 99999, and the largest value possible is 655359, well within 32 bits.
    while ((p = in.Peek(1)) && IsDigit(*p)) {
        v = v > kMaxMaxval ? v : v * 10 + (*p - '0');
        in.Skip(1);
    }
    value = v;
    return true;
}

// The order guards memory: dimensions first, then the least size of the data, and only then the
// allocation, so a short file whose header claims a huge picture is refused before its pixels are
// allocated. Bytes left after the last row are ignored.
Status DecodeData(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    PnmHeader h;
    if (Status s = ReadHeader(in, h); !s)
        return s;
    if (Status s = CheckDimensions("pnm", h.width, h.height, opt.maxPixels); !s)
        return s;

    // What the rest of the file must hold at least: every binary byte, or for plain data one
    // character a sample and (except in P1) one separator between samples.
    const uint64_t bytesPerSample = h.maxval > 255 ? 2 : 1;
    uint64_t pixels = 0, samples = 0, rowBytes = 0, dataBytes = 0;
    // Each product is used only if the ones before it fitted in 64 bits; an overflow ends in the
    // same error as too little data.
    bool counted = CheckedMul(h.width, h.height, pixels) && CheckedMul(pixels, h.channels, samples);
    // Two plain RGB pixels are 6 samples and need at least 11 characters, 6 digits and 5
    // separators. P4 rows are padded to whole bytes, so 10 pixels take 2 bytes. The subtraction
    // here and the division by height below both rely on non-zero dimensions.
    if (h.plain)
        dataBytes = h.bitmap ? samples : 2 * samples - 1;
    else if (h.bitmap)
        counted = counted && CheckedMul((uint64_t{h.width} + 7) / 8, h.height, dataBytes);
    else
        counted = counted && CheckedMul(samples, bytesPerSample, dataBytes);
    if (!h.plain)
        rowBytes = dataBytes / h.height;
    if (!counted || dataBytes > in.Remaining())
        return Status::Fail(ErrorCode::Truncated, "pnm: " + std::to_string(in.Remaining()) +
                                                      " bytes of image data cannot hold " +
                                                      std::to_string(h.width) + " x " +
                                                      std::to_string(h.height) + " pixels");

    const bool alpha = h.channels == 2 || h.channels == 4;
    if (Status s = out.Allocate(h.width, h.height, alpha, opt.maxPixels); !s)
        return s;
    // Such samples already have the layout of the output and the table would map each to itself,
    // so rows are copied whole and the row buffer stays empty. This covers P6 and three-channel
    // PAM alike.
    const bool direct = !h.plain && h.maxval == 255 && h.channels == 3;
    const std::vector<uint8_t> table = ScaleTable(h.maxval, h.bitmap);
    std::vector<uint8_t> row(direct ? 0 : size_t{h.width} * h.channels);
    for (uint32_t y = 0; y < h.height; ++y) {
        uint8_t* rgb = out.Row(y);
        uint8_t* alphaRow = alpha ? out.AlphaRow(y) : nullptr;
        if (h.plain) {
            Status s;
            for (size_t i = 0; i < row.size(); ++i) {
                uint32_t v = 0;
                if (!ReadPlainSample(in, h.bitmap, v, s, y, h.height))
                    return s;
                // The comparison keeps the index inside the table, and a sample above maxval
                // becomes 255 like maxval itself.
                row[i] = v > h.maxval ? 255 : table[v];
            }
            StoreRow(row.data(), h.width, h.channels, rgb, alphaRow);
            continue;
        }
        const uint8_t* src = in.Take(rowBytes);  // the size check above keeps this non-null
        if (!src)
            return Status::Fail(ErrorCode::Truncated,
                                "pnm: image data ends in row " + RowText(y, h.height));
        if (direct) {
            std::memcpy(rgb, src, rowBytes);
            continue;
        }
        if (h.bitmap) {
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted right by 5.
            // The inversion is done here without the table, and the padding bits at the end of the
            // row are not looked at.
            for (uint32_t x = 0; x < h.width; ++x)
                row[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        } else if (bytesPerSample == 1) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = src[i] > h.maxval ? 255 : table[src[i]];
        } else {
            // Two-byte samples have the high byte first, so sample i starts at byte 2 * i;
            // rowBytes already counts both bytes.
            for (size_t i = 0; i < row.size(); ++i) {
                const uint32_t v = LoadU16BE(src + i * 2);
                row[i] = v > h.maxval ? 255 : table[v];
            }
        }
        StoreRow(row.data(), h.width, h.channels, rgb, alphaRow);
    }
    return Status::Ok();
}

}  // namespace

Status DecodePnm(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("pnm", out, [&] { return DecodeData(in, opt, out); });
}

Status EncodePnm(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "pnm: no picture to write");
    // The sink is a temporary that lives until the whole return expression is done, so it outlasts
    // the writing; its output goes to out.
    return WriteThroughSink(image, *MakePnmSink(opt, out));
}

}  // namespace imaging
