// SPDX-License-Identifier: GPL-3.0-or-later
// The table of formats: the one place that lists what the program reads and writes.
#include "imaging/format_registry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/codecs.h"

namespace imaging {

namespace {

// Ties each image format to its sniffer, decoder, encoder, limits and settings in one table, which
// the lookups search from the top. The table is built on first use and stays constant, so the row
// pointers handed out remain good while the program runs. Row order matters: it is the order of
// the output words, and it decides which of two matching sniffers of equal strength wins.
// SniffFormat chooses a type from content, the Find functions choose a row from a type or word,
// and CheckEncodeOptions holds a caller's settings against one row.
bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// Two letters are a weak signature, so data shorter than 18 bytes is turned down even when it
// starts with them.
bool LooksLikeBmp(const uint8_t* data, size_t size)
{
    return size >= 18 && StartsWith(data, size, "BM", 2);
}

bool LooksLikeJpeg(const uint8_t* data, size_t size)
{
    // The third byte opens the marker that follows the start-of-image marker.
    return StartsWith(data, size, "\xff\xd8\xff", 3);
}

bool LooksLikePng(const uint8_t* data, size_t size)
{
    return StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8);
}

bool LooksLikeTiff(const uint8_t* data, size_t size)
{
    // Both byte orders are tried, each with the number 42 ('*') of classic TIFF and 43 ('+') of
    // BigTIFF. The length is passed because the signatures contain zero bytes, at which a string
    // comparison would stop.
    return StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) ||
           StartsWith(data, size, "II+\0", 4) || StartsWith(data, size, "MM\0+", 4);
}

bool LooksLikeJp2File(const uint8_t* data, size_t size)
{
    // The signature starts with zero bytes, the high part of a big-endian box length of 12, so its
    // own length must be given as a number.
    return StartsWith(data, size, "\0\0\0\x0cjP  \r\n\x87\n", 12);
}

bool LooksLikeCodeStream(const uint8_t* data, size_t size)
{
    // The start-of-codestream marker must be followed at once by the image size marker.
    return StartsWith(data, size, "\xff\x4f\xff\x51", 4);
}

bool LooksLikePnm(const uint8_t* data, size_t size)
{
    // The byte after the digit must be white space or open a comment, which keeps ordinary text
    // out: "P6" and a line feed pass, "P65" does not.
    return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
           (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n' ||
            data[2] == '#');
}

// The brands of an ISO base media file's leading ftyp box: the major one and the compatible
// ones, at most as many as the box and the bytes at hand hold.
bool ReadFileTypeBrands(const uint8_t* data, size_t size, std::string_view& major,
                        std::vector<std::string_view>& compatible)
{
    // Sixteen bytes hold the box size, the type, the major brand and the minor version, so the
    // fixed reads below stay inside the data.
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const size_t boxSize = LoadU32BE(data);
    // This also turns down the special box sizes 0 (to the end of the file) and 1 (a 64-bit size
    // follows).
    if (boxSize < 16)
        return false;
    const auto* text = reinterpret_cast<const char*>(data);
    major = std::string_view(text + 8, 4);
    // Bytes 12 to 15 are the minor version and are passed over. A box of 24 bytes gives the brands
    // at 16 and 20; if only 22 bytes are at hand, the one at 16 alone is taken. The views point
    // into `data` and must not outlive it.
    for (size_t at = 16; at + 4 <= std::min(boxSize, size); at += 4)
        compatible.emplace_back(text + at, 4);
    return true;
}

// True when `major` or one of `compatible` is one of `brands`.
template <size_t N>
bool HasBrand(std::string_view major, const std::vector<std::string_view>& compatible,
              const std::string_view (&brands)[N])
{
    for (std::string_view brand : brands) {
        if (major == brand)
            return true;
        for (std::string_view other : compatible)
            if (other == brand)
                return true;
    }
    return false;
}

// AVIF and HEIC share the container. An AV1 brand decides for AVIF unless the major brand is a
// HEVC one; HEVC brands, or only the general image brands, mean HEIF.
constexpr std::string_view kAvifBrands[] = {"avif", "avis"};
// Asked of the major brand only, to keep a HEVC file that also lists an AV1 brand from being taken
// for AVIF.
constexpr std::string_view kHevcBrands[] = {"heic", "heix", "heim", "heis",
                                            "hevc", "hevx", "hevm", "hevs"};
constexpr std::string_view kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                            "hevx", "hevm", "hevs", "mif1", "msf1"};

bool LooksLikeAvif(const uint8_t* data, size_t size)
{
    std::string_view major;
    std::vector<std::string_view> compatible;
    if (!ReadFileTypeBrands(data, size, major, compatible))
        return false;
    // An AV1 major brand settles it without a look at the compatible ones.
    if (HasBrand(major, {}, kAvifBrands))
        return true;
    // The empty major brand equals no table entry, so only the compatible list counts in the
    // second call. Major "mif1" with compatible "avif" is AVIF; major "heic" with compatible
    // "avif" is not, and goes to LooksLikeHeif.
    return !HasBrand(major, {}, kHevcBrands) && HasBrand({}, compatible, kAvifBrands);
}

bool LooksLikeHeif(const uint8_t* data, size_t size)
{
    std::string_view major;
    std::vector<std::string_view> compatible;
    // An AVIF file may list "mif1" too, which is among the HEIF brands. Ruling AVIF out here keeps
    // the two sniffers from both matching, whatever the order of their rows.
    return ReadFileTypeBrands(data, size, major, compatible) && !LooksLikeAvif(data, size) &&
           HasBrand(major, compatible, kHeifBrands);
}

bool LooksLikeWebp(const uint8_t* data, size_t size)
{
    // RIFF is shared with other kinds of file, such as WAV, so the form type at byte 8 decides.
    // The four bytes between are the chunk size and are not compared.
    return size >= 12 && StartsWith(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// A bare code stream, or the container's signature box.
bool LooksLikeJxl(const uint8_t* data, size_t size)
{
    return StartsWith(data, size, "\xff\x0a", 2) ||
           StartsWith(data, size, "\0\0\0\x0cJXL \r\n\x87\n", 12);
}

bool LooksLikeGif(const uint8_t* data, size_t size)
{
    return StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6);
}

// The table holds plain function pointers of one signature, so the flag that tells the two JPEG
// 2000 forms apart is fixed in this function and the next.
Status EncodeJp2File(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return EncodeJpeg2000(image, opt, true, out);
}

Status EncodeCodeStream(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return EncodeJpeg2000(image, opt, false, out);
}

std::vector<FormatRow> MakeRegistry()
{
    using S = SniffStrength;
    // The sets below grow by copying a smaller one and adding to it, so the order counts: a flag
    // set on a base after the copy would not reach the copy.
    Carries withAlpha;
    withAlpha.alpha = true;
    Carries jpeg;
    jpeg.iccProfile = jpeg.exif = jpeg.xmp = true;
    Carries withAlphaAndProfile = withAlpha;
    withAlphaAndProfile.iccProfile = true;
    Carries png = withAlphaAndProfile;
    png.exif = png.xmp = true;
    // TIFF, JP2, WebP, AVIF, JPEG XL and HEIF hold all three as PNG does.
    const Carries tiff = png, jp2 = png, everything = png;
    const Carries none;
    Carries raw;
    raw.exif = true;
    EncoderChoices jpegChoices;
    jpegChoices.quality = jpegChoices.progressive = jpegChoices.subsampling = true;
    EncoderChoices pngChoices;
    pngChoices.effort = true;
    EncoderChoices tiffChoices;
    tiffChoices.quality = tiffChoices.tiffCompression = true;
    EncoderChoices jpeg2000Choices;
    jpeg2000Choices.quality = jpeg2000Choices.lossless = true;
    // Copied before effort is switched on, which leaves the JPEG 2000 rows without an effort
    // setting.
    EncoderChoices modernChoices = jpeg2000Choices;  // WebP, AVIF and JPEG XL
    modernChoices.effort = true;
    const EncoderChoices fixed;
    // A JPEG 2000 file and a bare code stream are told apart by their bytes and read by one
    // decoder. "j2k" names the file form, which is what the output word "j2k" writes.
    // The formats after the first nine came later: their words follow the nine in the format
    // box. HEIF is read only (its encoder is patent-encumbered).
    // Raw files are read only. Their row comes before TIFF's: a TIFF-based raw is raw.
    const std::vector<std::string_view> kRawExtensions = {
        "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf", "orf", "rw2",
        "rwl", "pef", "srw", "x3f", "mrw", "3fr", "erf", "kdc", "dcr", "mos", "iiq"};
    // clang-format off
    return {
        // type           output codec       extensions             sniffer              how sure    decoder         encoder           carries     size limits    encoder choices
        {ImageType::Bmp,  "bmp", "bmp",      {"bmp"},               LooksLikeBmp,        S::Certain, DecodeBmp,      EncodeBmp,        withAlpha,  nullptr,       fixed},
        {ImageType::Jpeg, "jpg", "jpeg",     {"jpg", "jpeg"},       LooksLikeJpeg,       S::Certain, DecodeJpeg,     EncodeJpeg,       jpeg,       CheckJpegSize, jpegChoices},
        {ImageType::Png,  "png", "png",      {"png"},               LooksLikePng,        S::Certain, DecodePng,      EncodePng,        png,        CheckPngSize,  pngChoices},
        {ImageType::Raw,  "",    "raw",      kRawExtensions,        LooksLikeRaw,        S::Certain, DecodeRaw,      nullptr,          raw,        nullptr,       fixed},
        {ImageType::Tiff, "tif", "tiff",     {"tif", "tiff"},       LooksLikeTiff,       S::Certain, DecodeTiff,     EncodeTiff,       tiff,       nullptr,       tiffChoices},
        {ImageType::Pcx,  "pcx", "pcx",      {"pcx"},               LooksLikePcx,        S::Certain, DecodePcx,      EncodePcx,        none,       nullptr,       fixed},
        {ImageType::Tga,  "tga", "tga",      {"tga"},               LooksLikeTga,        S::Guess,   DecodeTga,      EncodeTga,        withAlpha,  nullptr,       fixed},
        {ImageType::Jp2,  "j2k", "jpeg2000", {"jp2", "j2k"},        LooksLikeJp2File,    S::Certain, DecodeJpeg2000, EncodeJp2File,    jp2,        nullptr,       jpeg2000Choices},
        {ImageType::J2k,  "jpc", "jpeg2000", {"jpc", "j2c"},        LooksLikeCodeStream, S::Certain, DecodeJpeg2000, EncodeCodeStream, withAlpha,  nullptr,       jpeg2000Choices},
        {ImageType::Pnm,  "pnm", "pnm",      {"pnm", "pgm", "ppm"}, LooksLikePnm,        S::Certain, DecodePnm,      EncodePnm,        none,       nullptr,       fixed},
        {ImageType::Webp, "webp", "webp",    {"webp"},              LooksLikeWebp,       S::Certain, DecodeWebp,     EncodeWebp,       everything, CheckWebpSize, modernChoices},
        {ImageType::Avif, "avif", "avif",    {"avif"},              LooksLikeAvif,       S::Certain, DecodeAvif,     EncodeAvif,       everything, CheckAvifSize, modernChoices},
        {ImageType::Jxl,  "jxl", "jxl",      {"jxl"},               LooksLikeJxl,        S::Certain, DecodeJxl,      EncodeJxl,        everything, CheckJxlSize,  modernChoices},
        {ImageType::Heif, "",    "heif",     {"heic", "heif"},      LooksLikeHeif,       S::Certain, DecodeHeif,     nullptr,          everything, nullptr,       fixed},
        {ImageType::Gif,  "gif", "gif",      {"gif"},               LooksLikeGif,        S::Certain, DecodeGif,      EncodeGif,        withAlpha,  CheckGifSize,  fixed},
    };
    // clang-format on
}

}  // namespace

const std::vector<FormatRow>& FormatRegistry()
{
    // Built by the first call and only read afterwards. The language runs this initialisation once
    // even when several threads arrive together. The lookups return addresses inside the vector,
    // which hold because it is never changed.
    static const std::vector<FormatRow> registry = MakeRegistry();
    return registry;
}

const FormatRow* FindFormat(ImageType type)
{
    for (const FormatRow& row : FormatRegistry())
        if (row.type == type)
            return &row;
    return nullptr;
}

// This takes more words than FindOutputFormat: "jpeg" finds the JPEG row here but is no output
// word, and "heic" finds a format that can only be read.
const FormatRow* FindFormatByExtension(std::string_view word)
{
    for (const FormatRow& row : FormatRegistry())
        for (std::string_view extension : row.extensions)
            if (extension == word)
                return &row;
    return nullptr;
}

const FormatRow* FindOutputFormat(std::string_view word)
{
    // Rows that are only read have an empty output word, so without the first test an empty `word`
    // would find the raw row.
    for (const FormatRow& row : FormatRegistry())
        if (!row.outputWord.empty() && row.outputWord == word)
            return &row;
    return nullptr;
}

std::vector<std::string_view> OutputFormatWords()
{
    std::vector<std::string_view> words;
    for (const FormatRow& row : FormatRegistry())
        if (!row.outputWord.empty())
            words.push_back(row.outputWord);
    return words;
}

ImageType SniffFormat(const uint8_t* data, size_t size, ImageType expected)
{
    // A certain match overrides the expected type: PNG bytes in a file named as a JPEG give Png.
    for (const FormatRow& row : FormatRegistry())
        if (row.sniffStrength == SniffStrength::Certain && row.sniff(data, size))
            return row.type;
    // The expected type is returned even though its own sniffer may just have said no; the decoder
    // then has to judge the content. It comes before the guesses so that a merely plausible header
    // cannot overrule a file's name.
    if (expected != ImageType::None)
        return expected;
    for (const FormatRow& row : FormatRegistry())
        if (row.sniffStrength == SniffStrength::Guess && row.sniff(data, size))
            return row.type;
    return ImageType::None;
}

// The settings are checked one after another and the first objection is returned, so a request
// with several problems names just one. Where both apply, a missing setting is reported before a
// value out of range.
Status CheckEncodeOptions(const FormatRow& row, const EncodeOptions& opt)
{
    using O = EncodeOptions;
    // Formats that are only read have no output word, so their messages start with the codec's
    // name.
    const std::string word(row.outputWord.empty() ? row.codecName : row.outputWord);
    const auto refuse = [&](const char* what) {
        return Status::Fail(ErrorCode::Unsupported, word + ": " + what);
    };
    const auto outside = [&](const std::string& what) {
        return Status::Fail(ErrorCode::Invalid, word + ": " + what);
    };
    const EncoderChoices& can = row.choices;
    // Minus one means the caller left the quality alone, which suits any format.
    if (opt.quality != -1) {
        if (!can.quality)
            return refuse("has no quality setting");
        // Only TIFF has the compression choice, so this is the rule for TIFF: quality 80 passes
        // with JPEG compression and is refused with any other.
        if (can.tiffCompression && opt.tiffCompression != O::TiffCompression::Jpeg)
            return refuse("takes a quality only with JPEG compression");
        if (opt.quality < 1 || opt.quality > 100)
            return outside("quality " + std::to_string(opt.quality) + " is outside 1 to 100");
    }
    if (opt.lossless && !can.lossless)
        return refuse("cannot be written lossless");
    if (opt.effort != -1) {
        if (!can.effort)
            return refuse("has no effort setting");
        if (opt.effort < 1 || opt.effort > 9)
            return outside("effort " + std::to_string(opt.effort) + " is outside 1 to 9");
    }
    if (opt.progressive != O::Progressive::Default && !can.progressive)
        return refuse("has no progressive form");
    if (opt.subsampling != O::Subsampling::Default && !can.subsampling)
        return refuse("has no chroma subsampling setting");
    if (opt.tiffCompression != O::TiffCompression::None && !can.tiffCompression)
        return refuse("has no compression setting");
    // Zero means unset. The range test is written as a negated "inside", so that a NaN, for which
    // every such comparison is false, is refused too.
    if (opt.jxlDistance != 0 && !(opt.jxlDistance >= 0.1f && opt.jxlDistance <= 25))
        return outside("distance " + std::to_string(opt.jxlDistance) + " is outside 0.1 to 25");
    // Negated for the same reason: a NaN fails the comparison and is refused.
    if (opt.jpeg2000Ratio != 0 && !(opt.jpeg2000Ratio >= 1))
        return outside("compression ratio " + std::to_string(opt.jpeg2000Ratio) + " is below 1");
    if (opt.pngLevel < -1 || opt.pngLevel > 9)
        return outside("zlib level " + std::to_string(opt.pngLevel) + " is outside 0 to 9");
    return Status::Ok();
}

const char* FormatWord(ImageType type)
{
    const FormatRow* row = FindFormat(type);
    // None has no row, so messages about it get a general word.
    if (!row)
        return "image";
    // Every word in the table is a literal, so its view ends in a terminating zero.
    return row->outputWord.empty() ? row->codecName.data() : row->outputWord.data();
}

}  // namespace imaging
