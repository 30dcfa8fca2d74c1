// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the command line of rodivivaz-cli from its option table.
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <strings.h>
#include <utility>

#include <unistd.h>

#include "core/convert/preset_file.h"
#include "imaging/format_registry.h"
#include "imaging/limits.h"

namespace {

// More workers than this only add memory: every one holds a whole decoded picture.
constexpr long kMaxJobs = 256;
// The column where the help texts start.
constexpr size_t kHelpColumn = 21;
// With the help column at 21 this leaves 58 characters for a line of help text, the width at which
// GetCliUsage wraps.
constexpr size_t kHelpWidth = 79 - kHelpColumn;

// Works on a range of strings, string views or character pointers, since each word is turned into
// a std::string before it is appended. The separator goes in front of a word and depends on
// `joined` being empty, so the result never starts or ends with a comma; an empty range gives an
// empty string.
template <typename Words> std::string JoinWords(const Words& words)
{
    std::string joined;
    for (const auto& word : words)
        joined += (joined.empty() ? "" : ", ") + std::string(word);
    return joined;
}

// What the options have said so far, before the checks that look at several of them.
struct Parse {
    // Holds a reference, not a copy: the option handlers write straight into the caller's
    // CliOptions, so a refused command line leaves it partly filled in.
    explicit Parse(CliOptions& all) : options(all) {}
    CliOptions& options;
    std::string error;
    // Stays Convert until a handler such as --help asks for something else; ParseCliArguments
    // looks at it after each option and returns as soon as it has changed.
    CliAction action = CliAction::Convert;
    // These flags tell that an option was typed, which the settings alone cannot: a value in them
    // may also be a default or come from a preset.
    bool hasFactor = false, hasSize = false, keepAspect = false;
    // Holds one entry for each time a size option is given, so two entries mean two sizes, also
    // when the same option was repeated. NewSize takes an empty list as the sign that the size in
    // the settings is still the old one.
    std::vector<std::string> sizeOptions;     // every option that gives a size, as typed
    std::vector<std::string> encoderOptions;  // every encoder option, as typed
    // compressionGiven is apart from the encoder options because "--compression none" has to be
    // told from no --compression at all, which the setting itself may not show.
    bool hasCrop = false, hasBackground = false, compressionGiven = false;
    bool hasText = false, hasImage = false, hasFont = false, hasColour = false;
    // CheckTogether names the first of these when there is no watermark for them to style.
    std::vector<std::string> markOptions;  // the options that style a watermark, as typed
    bool hasOffset = false, hasMargin = false, hasOutline = false, hasShadow = false;
    // Kept as typed and read in CheckTogether, because --keep-aspect may follow --size on the
    // command line.
    std::string factorText, widthText, heightText;
    // Options of one output (besides the sizes and the encoder's), as typed: they go inside
    // the sets when output sets are given.
    std::vector<std::string> outputOptions;
    std::vector<std::string> outputSets;  // each --output-set, read once every option is in
    // A copy the later options do not touch, so that CheckTogether can hand FollowSharedKeys the
    // values as loaded beside the values as changed.
    ConvertParams presetTop;              // the first output of the last --preset
};

// The first option of a command line that gives a size replaces the size a preset gave.
void NewSize(Parse& p)
{
    // Callers have to run this before they note their own option; otherwise the lists are no
    // longer empty and the preset's size would survive. A second size option leaves the first
    // one's values alone, and CheckTogether refuses the pair later.
    if (!p.sizeOptions.empty() || p.hasFactor || p.hasSize)
        return;
    ConvertParams& params = p.options.m_params;
    // Back to the classic mode with a factor of 1, which keeps the size. After a preset with a
    // long side of 2048, "--factor 0.5" thus works on a plain factor; the options with a mode of
    // their own set it right after this call.
    params.m_size.mode = SizeMode::Classic;
    params.m_useFactor = true;
    params.m_factor = 1;
}

// The folder of the running executable without a trailing slash, such as "/usr/bin" for
// "/usr/bin/rodivivaz-cli", or an empty string when the link cannot be read.
std::string ProgramFolder()
{
    char path[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length
    // and not from the buffer as a C string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

// The keys of an output set, as --help and the messages write them.
std::string OutputSetKeys()
{
    // Built from the preset keys themselves, so a key added there shows up in the help and in the
    // error messages without a change here. Keys that belong to the whole run are left out, as
    // ReadOutputSet refuses them.
    std::string keys;
    for (const std::string& key : GetPresetKeys()) {
        if (GetPresetKeyKind(key) == PresetKeyKind::TopOnly)
            continue;
        std::string lower = key;
        for (char& c : lower)
            c = char(std::tolower((unsigned char)c));
        keys += (keys.empty() ? "" : ", ") + lower;
    }
    return keys;
}

// 'format=jpg quality=85 sizemode=long side=2048 names="{name} web"': the preset file's keys
// (any letter case), each with a value after '=', separated by blanks; a value with blanks in
// double or single quotes. Read into `params`, whose output keys are at their defaults.
imaging::Status ReadOutputSet(const std::string& text, ConvertParams& params)
{
    // Gives each refusal below the same error code, so the places that find a fault only word the
    // reason.
    const auto invalid = [](std::string why) {
        return imaging::Status::Fail(imaging::ErrorCode::Invalid, std::move(why));
    };
    // `at` is the position reading has reached; each round takes one key=value pair and leaves
    // `at` just behind its value.
    size_t at = 0;
    bool any = false;
    for (;;) {
        // Skips the blanks before a pair. Nothing but blanks up to the end finishes the loop, so
        // blanks at the end of the text do no harm.
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        const size_t equals = text.find('=', at);
        const size_t blank = text.find_first_of(" \t", at);
        // The '=' has to come before the next blank and after at least one character of key. In
        // "format jpg" there is no '=', and in "a b=c" it comes after the blank, so these are
        // refused naming 'format' and 'a'. Without a blank, `blank` is npos, the largest value,
        // and the comparison lets the pair through.
        if (equals == std::string::npos || equals > blank || equals == at)
            return invalid("expected key=value, not '" +
                           text.substr(at, blank == std::string::npos ? blank : blank - at) + "'");
        const std::string key = text.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        // A quoted value runs to the next quote of the same kind, so the other kind may stand
        // inside it; there is no escape character. names="{name} web" gives the value {name} web
        // without its quotes.
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const size_t close = text.find(text[at], at + 1);
            if (close == std::string::npos)
                return invalid("the value of " + key + " has no closing quote");
            value = text.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            // An unquoted value ends at the next blank and may be empty, as in "names=
            // format=jpg"; whether an empty value is accepted is left to ApplyPresetKey.
            const size_t end = text.find_first_of(" \t", at);
            value = text.substr(at, end == std::string::npos ? end : end - at);
            // At the end of the text `at` becomes its size and not npos, so that the search at the
            // top of the loop starts from a real position, finds nothing and stops.
            at = end == std::string::npos ? text.size() : end;
        }
        // The kind is looked up before the value is applied, so that an unknown key gets a message
        // listing the keys that are allowed here.
        const PresetKeyKind kind = GetPresetKeyKind(key);
        if (kind == PresetKeyKind::Unknown)
            return invalid("unknown key '" + key + "'; the keys are " + OutputSetKeys());
        // Overwriting is one policy for the whole run, which CheckTogether copies into each
        // output, so a single set cannot have its own.
        if (kind == PresetKeyKind::TopOnly)
            return invalid(key + " is the run's: give --overwrite");
        if (imaging::Status s = ApplyPresetKey(params, key, value); !s)
            return s;
        // Pairs already applied stay in `params` when a later one fails; the caller drops the
        // whole set in that case.
        any = true;
    }
    // A text of blanks alone reaches this point without having set anything and is refused.
    return any ? imaging::Status::Ok() : invalid("an output set needs at least format=WORD");
}

// Exactly six hex digits, with or without a leading '#'; colour names and alpha are left to
// ReadColourWord. `colour` is not touched when the text is refused.
bool ReadColour(const std::string& text, imaging::Rgb& colour)
{
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    // Each cast keeps the lowest eight bits. For ff8040 the shift by 16 leaves ff, the shift by 8
    // leaves ff80, of which 80 is kept, and the value itself ends in 40.
    colour = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value)};
    return true;
}

// Accepts whole numbers from 1 to kMaxJobs and leaves `jobs` unchanged otherwise.
bool ReadJobs(const std::string& text, unsigned& jobs)
{
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The test for an empty text is needed on its own: strtol then reads nothing and `end` points
    // at the terminating zero, which looks like a complete number. A rest after the digits, as in
    // "4x", is refused through `*end`.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 1 || value > kMaxJobs)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

// Adds the paths of a list file, one a line (empty lines skipped), as FILE arguments.
bool ReadFileList(const std::string& list, CliOptions& options, std::string& error)
{
    // Declared out here so that it outlives the reference `in` below; it stays unopened when the
    // list is standard input.
    std::ifstream file;
    if (list != "-") {
        file.open(list, std::ios::binary);
        if (!file) {
            error = "cannot read the file list '" + list + "': " + std::strerror(errno);
            return false;
        }
    }
    // From here on a file and standard input are read by the same loop.
    std::istream& in = list == "-" ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        // Lists with CRLF line ends keep the '\r' after getline, which would become part of the
        // path. It is removed before the test for an empty line, so a line with nothing but "\r\n"
        // is skipped too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blanks inside or around a path are kept, since they can be part of a file name. The
        // paths join the FILE arguments at the place where the option stands.
        if (!line.empty())
            options.m_files.push_back(line);
    }
    // The end of the input also stops the loop, but sets eof and fail, not bad; bad means that
    // reading itself broke off, and the list may then be incomplete.
    if (in.bad()) {
        error = "cannot read the file list '" + list + "'";
        return false;
    }
    return true;
}

// Each name with its colour as 0xRRGGBB. The table is built at the first call and lives as long as
// the program, and its order is the order in which the error messages list the names.
const std::vector<std::pair<std::string, uint32_t>>& NamedColours()
{
    // The basic colours of the web's colour names, and a few more that people use for a pad.
    static const std::vector<std::pair<std::string, uint32_t>> colours = {
        {"black", 0x000000},   {"white", 0xffffff},   {"grey", 0x808080},   {"gray", 0x808080},
        {"silver", 0xc0c0c0},  {"red", 0xff0000},     {"maroon", 0x800000}, {"yellow", 0xffff00},
        {"olive", 0x808000},   {"lime", 0x00ff00},    {"green", 0x008000},  {"aqua", 0x00ffff},
        {"cyan", 0x00ffff},    {"teal", 0x008080},    {"blue", 0x0000ff},   {"navy", 0x000080},
        {"fuchsia", 0xff00ff}, {"magenta", 0xff00ff}, {"purple", 0x800080}, {"orange", 0xffa500},
        {"pink", 0xffc0cb},    {"brown", 0xa52a2a},   {"gold", 0xffd700},   {"beige", 0xf5f5dc},
    };
    return colours;
}

// The words an error message offers. "transparent" is added by hand, because it stands for an
// alpha of 0 and so has no place in a table of plain RGB values.
std::vector<std::string> ColourNames()
{
    std::vector<std::string> names;
    for (const auto& colour : NamedColours())
        names.push_back(colour.first);
    names.push_back("transparent");
    return names;
}

// "#rrggbb", "#rrggbbaa", a colour name or "transparent".
bool ReadColourWord(const std::string& text, imaging::Rgb& colour, uint8_t& alpha)
{
    // Set before any form is tried, so the forms that say nothing about alpha come out opaque.
    alpha = 255;
    if (text == "transparent") {
        colour = {0, 0, 0};
        alpha = 0;
        return true;
    }
    for (const auto& named : NamedColours()) {
        // Names match in any letter case, so "Red" and "RED" are the same as "red".
        if (strcasecmp(named.first.c_str(), text.c_str()) == 0) {
            colour = {uint8_t(named.second >> 16), uint8_t(named.second >> 8),
                      uint8_t(named.second)};
            return true;
        }
    }
    // Seven characters are '#' and six digits, nine are '#' and eight digits. With the length
    // settled, `text[0]` below is certain to exist.
    if (text.size() != 7 && text.size() != 9)
        return false;
    // The search starts behind the '#', so a second '#' further on counts as a bad digit.
    if (text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(text.c_str() + 1, nullptr, 16);
    // With eight digits the alpha takes the lowest byte and pushes the colour up by 8 bits.
    // "#11223380" gives red from a shift by 24 (11), green by 16 (22), blue by 8 (33), and the
    // lowest byte 80 is the alpha.
    const int shift = text.size() == 9 ? 8 : 0;
    colour = {uint8_t(value >> (16 + shift)), uint8_t(value >> (8 + shift)),
              uint8_t(value >> shift)};
    if (shift)
        alpha = uint8_t(value);
    return true;
}

// "500000", "500k", "1.5M", "2Ki", "1.5Mi": k, M and G are powers of 1000, Ki, Mi and Gi of
// 1024; at least one byte.
bool ReadByteSize(const std::string& text, uint64_t& bytes)
{
    // Cleared first, because the check for ERANGE below must see the result of this strtod and not
    // of an earlier call.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // Written as !(number > 0) so that NaN, which fails every comparison, is refused together with
    // zero and negative numbers.
    if (text.empty() || end == text.c_str() || errno == ERANGE || !(number > 0))
        return false;
    // All that follows the number has to be one of the units below, letter for letter: "500 k"
    // with a blank and "5m" in lower case are refused.
    const std::string unit(end);
    const struct {
        const char* word;
        double scale;
    } units[] = {{"", 1},    {"k", 1e3},     {"K", 1e3},        {"M", 1e6},
                 {"G", 1e9}, {"Ki", 1024.0}, {"Mi", 1048576.0}, {"Gi", 1073741824.0}};
    for (const auto& u : units) {
        if (unit == u.word) {
            // "1.5Ki" becomes 1536. The limits apply to the scaled value, so "0.5" is refused
            // while "0.5k" gives 500; the upper limit also stops infinity and keeps the conversion
            // to an integer within range.
            const double value = number * u.scale;
            if (value < 1 || value > 1e15)
                return false;
            // A fraction of a byte is cut off, never rounded up, so the limit is not larger than
            // what was asked for.
            bytes = uint64_t(value);
            return true;
        }
    }
    return false;
}

// "640x480" into two sides.
bool ReadBox(const std::string& text, uint32_t& width, uint32_t& height)
{
    // Splits at the first x or X; a second one stays in the height's text for ReadPixelCount to
    // judge. `width` may already be set when the height is refused, so a caller must not use the
    // pair after a false.
    const size_t by = text.find_first_of("xX");
    return by != std::string::npos && ReadPixelCount(text.substr(0, by), width) &&
           ReadPixelCount(text.substr(by + 1), height);
}

// A number with an optional '%' after it, from `low` to `high` (above `low` when `aboveLow`);
// `whole`: no fraction.
bool ReadPercent(std::string text, double low, double high, bool aboveLow, bool whole,
                 double& percent)
{
    // Only one '%' is taken off; a second one remains behind the number and is refused through
    // `*end`.
    if (!text.empty() && text.back() == '%')
        text.pop_back();
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // !(number >= low) refuses NaN as well. The range is tested before the cast to long, which is
    // undefined for a double that does not fit. The letters refused at the end rule out spellings
    // strtod would take: hex, exponents, "inf" and "nan". With a range of 0 to 100, "12.5%" passes
    // unless `whole` is set, and "1e1" does not.
    if (text.empty() || *end != '\0' || errno == ERANGE || !(number >= low) || number > high ||
        (aboveLow && number == low) || (whole && number != double(long(number))) ||
        text.find_first_of("xXeEnN") != std::string::npos)
        return false;
    // Written only once the text has passed, so a refused text leaves the caller's value as it
    // was.
    percent = number;
    return true;
}

// "X,Y" in whole pixels (negative allowed, as --offset), or "P%" for both axes, or "X%,Y%".
bool ReadMargin(const std::string& text, ConvertParams& params)
{
    // Without a comma substr takes the whole text as X, and Y becomes the same, which is how "3%"
    // covers both axes.
    const size_t comma = text.find(',');
    const std::string x = text.substr(0, comma);
    const std::string y = comma == std::string::npos ? x : text.substr(comma + 1);
    const bool percent = !x.empty() && x.back() == '%';
    // Both parts have to be of one kind, so "3%,10" is refused. A single number without '%', such
    // as "5", is refused too: pixels need both X and Y.
    if (percent != (!y.empty() && y.back() == '%') || (comma == std::string::npos && !percent))
        return false;
    if (percent) {
        // Percentages go into the mark's own margins and may have fractions; pixels go into the
        // offsets further down, the fields --offset fills.
        params.m_mark.marginPercent = true;
        return ReadPercent(x, 0, 100, false, false, params.m_mark.marginX) &&
               ReadPercent(y, 0, 100, false, false, params.m_mark.marginY);
    }
    // Neither part ends in '%' here, so ReadPercent serves as a strict reader of whole numbers.
    // "10,-5" gives the offsets 10 and -5. Both are read before either is stored.
    double px = 0, py = 0;
    if (!ReadPercent(x, -1e9, 1e9, false, true, px) || !ReadPercent(y, -1e9, 1e9, false, true, py))
        return false;
    // Has to be turned off, since a preset may have switched the margins to percentages before.
    params.m_mark.marginPercent = false;
    params.m_offsetX = long(px);
    params.m_offsetY = long(py);
    return true;
}

// A row of the table with what it does: false, with the reason in parse.error, refuses the
// command line.
struct Option {
    // An empty value name in the row marks an option without a value; ParseCliArguments decides by
    // it whether to take one.
    CliOptionRow row;
    std::vector<std::string> aliases;
    // Called once for each time the option is given, in the order of the command line. Options
    // without a value get an empty string.
    std::function<bool(Parse& parse, const std::string& value)> apply;
};

// Returns false so that a handler can store the reason and refuse in one expression: `return
// Read(...) || Fail(...)`.
bool Fail(Parse& parse, std::string why)
{
    parse.error = std::move(why);
    return false;
}

// Builds the row for an option that sets one side. The handler keeps the pointer `name`, so it has
// to be a string literal or something else that lives as long as the option table.
Option SideOption(const char* name, SizeMode mode, const char* help)
{
    return {{name, "N", help}, {}, [name, mode](Parse& p, const std::string& value) {
                NewSize(p);
                p.sizeOptions.push_back(name);
                SizeChoice& size = p.options.m_params.m_size;
                // Comes after NewSize, which sets the classic mode and would otherwise undo this
                // one.
                size.mode = mode;
                // The message is put together only when the number is refused, as || does not
                // evaluate its right side otherwise.
                return ReadPixelCount(value, size.side) ||
                       Fail(p, std::string(name) + " takes a whole number of pixels from 1 to " +
                                   std::to_string(imaging::kMaxSide) + ", not '" + value + "'");
            }};
}

// The counterpart of SideOption for the modes that need a box; the same rules hold for the
// lifetime of `name` and for calling NewSize first.
Option BoxOption(const char* name, SizeMode mode, const char* help)
{
    return {{name, "WxH", help}, {}, [name, mode](Parse& p, const std::string& value) {
                NewSize(p);
                p.sizeOptions.push_back(name);
                SizeChoice& size = p.options.m_params.m_size;
                // Fit, Fill and Pad share the two box fields and differ in the mode alone, which
                // is why CheckTogether can test --crop and --background against it.
                size.mode = mode;
                return ReadBox(value, size.boxWidth, size.boxHeight) ||
                       Fail(p, std::string(name) +
                                   " takes WxH, each a whole number of pixels "
                                   "from 1, not '" +
                                   value + "'");
            }};
}

// An encoder option taking a whole number from `low` to `high`.
Option NumberOption(const char* name, long low, long high, const char* help,
                    void (*set)(imaging::EncodeOptions&, long))
{
    // `set` is a plain function pointer, so the lambdas in the table must not capture anything;
    // the limits and the name travel in this handler instead.
    return {{name, "N", help}, {}, [name, low, high, set](Parse& p, const std::string& value) {
                // Noted as typed, so that CheckTogether can name the option if the chosen format
                // does not support it. That cannot be judged here, since --format may still
                // follow.
                p.encoderOptions.push_back(name);
                errno = 0;
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                // Refuses an empty value, text after the digits and numbers outside the limits, so
                // `set` can narrow the number to an int without loss for limits such as 1 to 100.
                if (value.empty() || *end != '\0' || errno == ERANGE || n < low || n > high)
                    return Fail(p, std::string(name) + " takes a whole number from " +
                                       std::to_string(low) + " to " + std::to_string(high) +
                                       ", not '" + value + "'");
                set(p.options.m_params.m_encode, n);
                return true;
            }};
}

// Like NumberOption, for an encoder setting that is switched by the option's mere presence; the
// unnamed parameter is the empty value.
Option FlagOption(const char* name, const char* help, void (*set)(imaging::EncodeOptions&))
{
    return {{name, "", help}, {}, [name, set](Parse& p, const std::string&) {
                p.encoderOptions.push_back(name);
                set(p.options.m_params.m_encode);
                return true;
            }};
}

// The one table behind parsing, the help text and GetCliOptionRows; its order is the order of the
// help. It is built at the first call and does not change afterwards, so pointers to its rows stay
// valid.
const std::vector<Option>& Options()
{
    static const std::vector<Option> options = {
        {{"--format", "WORD",
          "output format: " + JoinWords(imaging::OutputFormatWords()) + " (default jpg)"},
         {},
         [](Parse& p, const std::string& value) {
             // Noted so that CheckTogether can refuse the option beside --output-set, where the
             // format belongs inside the set.
             p.outputOptions.push_back("--format");
             const imaging::Status s = ReadOutputFormat(value, p.options.m_params.m_format);
             return s || Fail(p, s.Message());
         }},
        NumberOption("--quality", 1, 100,
                     "quality from 1 to 100 (jpg, webp, avif, jxl, j2k, jpc, tif with\n"
                     "--compression jpeg; default: each format's own, jpg 90)",
                     [](imaging::EncodeOptions& e, long n) { e.quality = int(n); }),
        FlagOption("--lossless", "webp, avif, jxl, j2k, jpc: exact pixels",
                   [](imaging::EncodeOptions& e) { e.lossless = true; }),
        FlagOption("--progressive", "jpg: progressive",
                   [](imaging::EncodeOptions& e) {
                       e.progressive = imaging::EncodeOptions::Progressive::Yes;
                   }),
        FlagOption("--baseline", "jpg: baseline (the default)",
                   [](imaging::EncodeOptions& e) {
                       e.progressive = imaging::EncodeOptions::Progressive::No;
                   }),
        {{"--subsampling", "420|422|444", "jpg: the chroma subsampling (default 420)"},
         {},
         [](Parse& p, const std::string& value) {
             using S = imaging::EncodeOptions::Subsampling;
             p.encoderOptions.push_back("--subsampling");
             S& s = p.options.m_params.m_encode.subsampling;
             // Default doubles as the mark for an unknown word: none of the three accepted words
             // gives it, so the test below can tell a bad value by it.
             s = value == "420"   ? S::S420
                 : value == "422" ? S::S422
                 : value == "444" ? S::S444
                                  : S::Default;
             return s != S::Default ||
                    Fail(p, "--subsampling takes 420, 422 or 444, not '" + value + "'");
         }},
        {{"--compression", "WHAT", "tif: none (the default), lzw, deflate or jpeg"},
         {},
         [](Parse& p, const std::string& value) {
             using T = imaging::EncodeOptions::TiffCompression;
             p.encoderOptions.push_back("--compression");
             T& t = p.options.m_params.m_encode.tiffCompression;
             // The words are checked first, so the last branch of the choice below can only mean
             // "jpeg".
             if (value == "none" || value == "lzw" || value == "deflate" || value == "jpeg") {
                 t = value == "none"      ? T::None
                     : value == "lzw"     ? T::Lzw
                     : value == "deflate" ? T::Deflate
                                          : T::Jpeg;
                 // "none" is a choice too, to be refused for a format without compressions.
                 p.compressionGiven = true;
                 return true;
             }
             return Fail(p, "--compression takes none, lzw, deflate or jpeg, not '" + value + "'");
         }},
        NumberOption("--effort", 1, 9,
                     "encoder effort from 1 (fastest) to 9 (smallest; png, webp, avif, jxl)",
                     [](imaging::EncodeOptions& e, long n) { e.effort = int(n); }),
        {{"--output", "DIR", "output folder, which must exist (default: the current one)"},
         {},
         [](Parse& p, const std::string& value) {
             // Stored as it is; CheckTogether refuses an empty one, for instance from "--output=".
             p.options.m_params.m_outputFolder = value;
             return true;
         }},
        {{"--factor", "X", "resize by a factor from 0.1 to 10 (default 1: keep the size)"},
         {},
         [](Parse& p, const std::string& value) {
             // Called before hasFactor is set and the option is noted, as NewSize does nothing
             // once either has happened.
             NewSize(p);
             p.hasFactor = true;
             p.sizeOptions.push_back("--factor");
             p.factorText = value;
             return true;
         }},
        {{"--size", "WxH", "resize to W x H pixels"},
         {},
         [](Parse& p, const std::string& value) {
             NewSize(p);
             p.hasSize = true;
             p.sizeOptions.push_back("--size");
             // Only splits the text. "640" without an x leaves the height empty, and SetPixelSize
             // judges both parts once CheckTogether knows about --keep-aspect.
             const size_t by = value.find_first_of("xX");
             p.widthText = value.substr(0, by);
             p.heightText = by == std::string::npos ? std::string() : value.substr(by + 1);
             return true;
         }},
        SideOption("--long", SizeMode::LongSide, "the long side becomes N pixels, the aspect kept"),
        SideOption("--short", SizeMode::ShortSide, "the short side becomes N pixels"),
        SideOption("--width", SizeMode::Width, "the width becomes N pixels, the height follows"),
        SideOption("--height", SizeMode::Height, "the height becomes N pixels, the width follows"),
        BoxOption("--fit", SizeMode::Fit, "inside W x H, the aspect kept"),
        BoxOption("--fill", SizeMode::Fill,
                  "cover W x H, the aspect kept, then crop to exactly W x H (see --crop)"),
        {{"--crop", "WHERE",
          "with --fill, the part kept: " + JoinWords(kCropWords) +
              "\n(the part with the most detail; default centre)"},
         {},
         [](Parse& p, const std::string& value) {
             p.outputOptions.push_back("--crop");
             p.hasCrop = true;
             // The crop is stored even without --fill; whether the two go together is checked at
             // the end, so their order on the command line does not matter.
             return ReadCropWord(value, p.options.m_params.m_size.crop) ||
                    Fail(p, "unknown crop '" + value + "'; use one of " + JoinWords(kCropWords));
         }},
        BoxOption("--pad", SizeMode::Pad,
                  "fit into W x H, then centre on a W x H canvas (see --background)"),
        {{"--background", "COLOUR",
          "with --pad, the canvas: #rrggbb, #rrggbbaa or a colour name (default\n"
          "transparent where the format keeps alpha, else black)"},
         {},
         [](Parse& p, const std::string& value) {
             p.outputOptions.push_back("--background");
             // This flag records that the option was typed, for the check against --pad; the one
             // in SizeChoice is part of the settings and tells that a canvas colour was chosen.
             p.hasBackground = true;
             SizeChoice& size = p.options.m_params.m_size;
             size.hasBackground = true;
             return ReadColourWord(value, size.background, size.backgroundAlpha) ||
                    Fail(p, "colour '" + value + "' is not #rrggbb, #rrggbbaa or one of " +
                                JoinWords(ColourNames()));
         }},
        {{"--megapixels", "M", "the largest size of at most M million pixels, the aspect kept"},
         {},
         [](Parse& p, const std::string& value) {
             NewSize(p);
             p.sizeOptions.push_back("--megapixels");
             SizeChoice& size = p.options.m_params.m_size;
             // Megapixels is a mode of its own, and the size for each picture has to come from
             // that picture's dimensions, so only the limit is kept here.
             size.mode = SizeMode::Megapixels;
             return ReadMegapixels(value, size.megapixels) ||
                    Fail(p,
                         "--megapixels takes a number above 0 (up to 10000), not '" + value + "'");
         }},
        {{"--max-bytes", "SIZE",
          "at most SIZE bytes a file (500000, 500k, 1.5M; k = 1000, Ki = 1024):\n"
          "the highest quality whose file fits (jpg, webp, avif, jxl, j2k, jpc)"},
         {},
         [](Parse& p, const std::string& value) {
             p.outputOptions.push_back("--max-bytes");
             // Only the number is read here. That the format has a quality to lower is checked in
             // CheckTogether, as --format and --lossless may come later.
             return ReadByteSize(value, p.options.m_params.m_maxBytes) ||
                    Fail(p, "--max-bytes takes a size above 0 such as 500000, 500k or 1.5M, "
                            "not '" +
                                value + "'");
         }},
        {{"--keep-aspect", "", "with --size: fit into W x H keeping the aspect ratio"},
         {},
         [](Parse& p, const std::string&) {
             p.outputOptions.push_back("--keep-aspect");
             // The assignment yields true, which also tells the parser that the option was
             // accepted; the other plain switches below use the same form.
             return p.keepAspect = true;
         }},
        {{"--text", "TEXT",
          "text watermark, drawn as the window draws it; {name}, {n}, {n:3},\n{width}, "
          "{height}, {date} (taken, else the file's, YYYY-MM-DD),\n{date:%Y} (any strftime "
          "format) and {format} are filled in for each\npicture, any other text is drawn as "
          "typed"},
         {},
         [](Parse& p, const std::string& value) {
             p.hasText = true;
             // A text and an image path share m_watermark, and m_textWatermark tells which of them
             // it holds. --image writes the same two fields, so CheckTogether refuses the two
             // options together instead of letting the last one win.
             p.options.m_params.m_textWatermark = true;
             p.options.m_params.m_watermark = TrimWatermark(value);
             return true;
         }},
        {{"--font", "DESC",
          std::string("its font, e.g. \"DejaVu Sans Bold 24\" (default ") + kDefaultFont + ")"},
         {},
         [](Parse& p, const std::string& value) {
             p.hasFont = true;
             p.options.m_params.m_font = value;
             return true;
         }},
        {{"--colour", "RRGGBB", "its colour in hex (default 000000)"},
         {"--color"},
         [](Parse& p, const std::string& value) {
             // The flags for font and colour let CheckTogether refuse them without a text, which
             // could not be seen from the settings, since those have defaults.
             p.hasColour = true;
             return ReadColour(value, p.options.m_params.m_colour) ||
                    Fail(p, "colour '" + value + "' is not six hex digits RRGGBB");
         }},
        {{"--image", "PATH", "image watermark, laid over at its own size (see --mark-width)"},
         {},
         [](Parse& p, const std::string& value) {
             p.hasImage = true;
             p.options.m_params.m_textWatermark = false;
             p.options.m_params.m_watermark = TrimWatermark(value);
             return true;
         }},
        {{"--align", "WORD",
          JoinWords(kPlaceWords) + " (default TopLeft; Top, Bottom, Left and Right: centred on "
                                   "that edge)"},
         {},
         [](Parse& p, const std::string& value) {
             return ReadPlaceWord(value, p.options.m_params.m_align) ||
                    Fail(p,
                         "unknown alignment '" + value + "'; use one of " + JoinWords(kPlaceWords));
         }},
        {{"--offset", "X,Y", "watermark margins in pixels (default 0,0)"},
         {},
         [](Parse& p, const std::string& value) {
             // Read like the window's X and Y fields: a text without a number gives 0.
             const size_t comma = value.find(',');
             // A single number sets X and leaves Y at 0: "10" gives 10,0.
             p.options.m_params.m_offsetX = ReadWholeNumber(value.substr(0, comma));
             p.options.m_params.m_offsetY =
                 comma == std::string::npos ? 0 : ReadWholeNumber(value.substr(comma + 1));
             // Noted because --margin in pixels writes the same two offsets; CheckTogether refuses
             // the two options together.
             p.hasOffset = true;
             return true;
         }},
        {{"--margin", "X,Y|P%",
          "watermark margins from the nearest edges: X,Y in pixels (as --offset),\n"
          "or P% of the picture's width (X) and height (Y), or X%,Y%; none on the\n"
          "centred axis of Top, Bottom, Left, Right"},
         {},
         [](Parse& p, const std::string& value) {
             p.markOptions.push_back("--margin");
             p.hasMargin = true;
             return ReadMargin(value, p.options.m_params) ||
                    Fail(p, "--margin takes X,Y in whole pixels, P% or X%,Y% (each from 0 to "
                            "100 %), not '" +
                                value + "'");
         }},
        {{"--opacity", "P",
          "watermark opacity from 0 to 100 % (default: text 50, image 100, its\nown alpha kept)"},
         {},
         [](Parse& p, const std::string& value) {
             // Goes into markOptions and not into a flag of its own, since the only later check is
             // that there is some watermark, text or image.
             p.markOptions.push_back("--opacity");
             double opacity = 0;
             // Read into a local first, because the setting is a whole number while ReadPercent
             // gives a double; `whole` makes the conversion exact, so "50%" gives 50 and "12.5" is
             // refused.
             if (!ReadPercent(value, 0, 100, false, true, opacity))
                 return Fail(p, "--opacity takes a whole number from 0 to 100 (per cent), not '" +
                                    value + "'");
             p.options.m_params.m_mark.opacity = int(opacity);
             return true;
         }},
        {{"--mark-width", "P%",
          "the watermark as wide as P % of each picture's width (above 0, at\nmost 100); a "
          "text's font follows (default: the mark's own size)"},
         {},
         [](Parse& p, const std::string& value) {
             p.markOptions.push_back("--mark-width");
             // The lower limit itself is excluded: 0 would be a mark without width. Fractions such
             // as 12.5% are accepted.
             return ReadPercent(value, 0, 100, true, false,
                                p.options.m_params.m_mark.widthPercent) ||
                    Fail(p, "--mark-width takes a percentage of the picture's width above 0 "
                            "and at most 100, such as 25%, not '" +
                                value + "'");
         }},
        {{"--outline", "COLOUR",
          "a ring of COLOUR around the text's letters (#rrggbb or a colour name)"},
         {},
         [](Parse& p, const std::string& value) {
             p.hasOutline = true;
             MarkStyle& mark = p.options.m_params.m_mark;
             // An outline and a shadow share the edge and its colour, so a text can have one of
             // them at a time; CheckTogether refuses both together.
             mark.edge = MarkEdge::Outline;
             uint8_t alpha = 255;
             // The edge has no alpha, so colours that are not opaque are refused: "#ff000080"
             // fails here, while "#ff0000ff" is taken as plain red. "transparent" is tested first,
             // so that it leaves the edge colour untouched.
             return (value != "transparent" && ReadColourWord(value, mark.edgeColour, alpha) &&
                     alpha == 255) ||
                    Fail(p, "--outline takes #rrggbb or a colour name, not '" + value + "'");
         }},
        {{"--shadow", "COLOUR", "a shadow of the text in COLOUR, down and to the right"},
         {},
         [](Parse& p, const std::string& value) {
             p.hasShadow = true;
             MarkStyle& mark = p.options.m_params.m_mark;
             mark.edge = MarkEdge::Shadow;
             uint8_t alpha = 255;
             return (value != "transparent" && ReadColourWord(value, mark.edgeColour, alpha) &&
                     alpha == 255) ||
                    Fail(p, "--shadow takes #rrggbb or a colour name, not '" + value + "'");
         }},
        {{"--tile", "",
          "repeat the watermark over the whole picture in a grid centred on it,\nthe margins "
          "(or half the mark) between the marks; --align is not used"},
         {},
         [](Parse& p, const std::string&) {
             p.markOptions.push_back("--tile");
             // --tile and --tile-diagonal write one field, so the later of the two decides.
             p.options.m_params.m_mark.tile = MarkTile::Straight;
             return true;
         }},
        {{"--tile-diagonal", "",
          "as --tile, every other row moved by half a step: the marks run in\ndiagonal lines"},
         {},
         [](Parse& p, const std::string&) {
             p.markOptions.push_back("--tile-diagonal");
             p.options.m_params.m_mark.tile = MarkTile::Diagonal;
             return true;
         }},
        {{"--name", "TEMPLATE",
          "output names: {name} (the source's, the default), {n} or {n:3} (the\n"
          "position in the run, zero-padded), {width}, {height} (of the output),\n"
          "{date} (taken, else the file's, YYYY-MM-DD), {format}, and any text;\n"
          "the extension is always the format's word"},
         {},
         [](Parse& p, const std::string& value) {
             p.outputOptions.push_back("--name");
             // The template is read at once, so a mistake in it is reported before any picture is
             // opened.
             const imaging::Status s = ReadNameTemplate(value, p.options.m_params.m_names);
             return s || Fail(p, s.Message());
         }},
        {{"--shrink-only", "", "never enlarge: a picture smaller than the target keeps its size"},
         {},
         [](Parse& p, const std::string&) {
             p.outputOptions.push_back("--shrink-only");
             return p.options.m_params.m_shrinkOnly = true;
         }},
        {{"--metadata", "WHAT",
          "EXIF and XMP in the outputs: all (the default), personal (all but\n"
          "the GPS position, serial numbers, owner and artist names, maker notes,\n"
          "comments and the embedded preview), none (as --strip)"},
         {},
         [](Parse& p, const std::string& value) {
             // --strip writes the same setting, so the last of the two options on the command line
             // decides.
             MetadataChoice& choice = p.options.m_params.m_metadata;
             if (value == "all")
                 choice = MetadataChoice::KeepAll;
             else if (value == "personal")
                 choice = MetadataChoice::RemovePersonal;
             else if (value == "none")
                 choice = MetadataChoice::RemoveAll;
             else
                 return Fail(p, "--metadata takes all, personal or none, not '" + value + "'");
             return true;
         }},
        {{"--strip", "",
          "leave out EXIF and XMP (camera, place, names); the colour\nprofile stays"},
         {},
         [](Parse& p, const std::string&) {
             p.options.m_params.m_metadata = MetadataChoice::RemoveAll;
             return true;
         }},
        {{"--srgb", "", "turn the colours into sRGB and write no colour profile (for\nthe web)"},
         {},
         [](Parse& p, const std::string&) { return p.options.m_params.m_toSrgb = true; }},
        {{"--recursive", "",
          "a FILE that is a folder brings every picture under it, hidden\nfiles and folders "
          "left out; the outputs mirror its sub-folders\nunder DIR"},
         {},
         [](Parse& p, const std::string&) { return p.options.m_recursive = true; }},
        {{"--files-from", "LIST",
          "read more FILEs from LIST, one path a line ('-': standard input)"},
         {},
         [](Parse& p, const std::string& value) {
             // ReadFileList puts its own reason into the error text, so there is no Fail here. The
             // option may be given more than once, and the lists add up.
             return ReadFileList(value, p.options, p.error);
         }},
        {{"--overwrite", "WHAT",
          "an output file that exists already: always (replace it, the\ndefault), never (skip "
          "the FILE and say so), rename (write\nname_1, name_2, ... beside it)"},
         {},
         [](Parse& p, const std::string& value) {
             // The words are checked before the choice below, whose last branch then means
             // "rename" and nothing else.
             if (value != "always" && value != "never" && value != "rename")
                 return Fail(p, "--overwrite takes always, never or rename");
             p.options.m_params.m_overwrite = value == "always"  ? Overwrite::Always
                                              : value == "never" ? Overwrite::Never
                                                                 : Overwrite::Rename;
             return true;
         }},
        {{"--keep-dates", "", "outputs take their source's modification time"},
         {},
         [](Parse& p, const std::string&) { return p.options.m_params.m_keepDates = true; }},
        {{"--first-frame", "",
          "an animated GIF or WebP FILE becomes its first frame also in\ngif and webp, which "
          "otherwise keep every frame"},
         {},
         [](Parse& p, const std::string&) { return p.options.m_params.m_firstFrame = true; }},
        {{"--report", "FILE",
          "a tab-separated line per FILE: path, result (converted, failed,\nskipped, not "
          "converted), reason, output path, milliseconds;\nwritten even when the run fails"},
         {},
         [](Parse& p, const std::string& value) {
             p.options.m_reportPath = value;
             return true;
         }},
        {{"--jobs", "N", "files converted at once (default: the number of cores)"},
         {},
         [](Parse& p, const std::string& value) {
             return ReadJobs(value, p.options.m_jobs) ||
                    Fail(p, "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs));
         }},
        {{"--memory-budget", "MB",
          "what the files converted at once may expect to hold together:\na file starts when "
          "its share fits beside the others', one\nlarger than the budget alone (default: a "
          "quarter of the\nmemory; 0: no limit)"},
         {},
         [](Parse& p, const std::string& value) {
             char* end = nullptr;
             errno = 0;
             const long long mb = std::strtoll(value.c_str(), &end, 10);
             // Zero is accepted, as it means no limit. The upper limit of 2^40 leaves room for a
             // conversion to bytes in 64 bits: times 2^20 it is 2^60.
             if (value.empty() || *end != '\0' || errno == ERANGE || mb < 0 || mb > (1LL << 40))
                 return Fail(p, "--memory-budget needs a whole number of megabytes");
             p.options.m_memoryBudgetMb = mb;
             return true;
         }},
        {{"--quiet", "", "no progress line"},
         {},
         [](Parse& p, const std::string&) { return p.options.m_quiet = true; }},
        {{"--help", "", "this text"},
         {"-h"},
         [](Parse& p, const std::string&) {
             // The parser stops at this option, so what follows it is not read and CheckTogether
             // does not run: "--help --unknown" shows the help, while "--unknown --help" is an
             // error.
             p.action = CliAction::Help;
             return true;
         }},
        {{"--version", "", "the program's version"},
         {},
         [](Parse& p, const std::string&) {
             p.action = CliAction::Version;
             return true;
         }},
        {{"--preset", "NAME|FILE",
          "every setting of a saved preset (a NAME from --list-presets, or\na FILE: a path with "
          "a '/'), with its outputs; the options after\nit change its values"},
         {},
         [](Parse& p, const std::string& value) {
             const std::vector<std::string> folders = GetCliPresetFolders();
             std::string path = value;
             // A slash decides between the two meanings: "web" is looked up in the preset folders,
             // "./web" is opened as a file.
             if (value.find('/') == std::string::npos) {
                 // The name is checked before it is used for the search in the folders, so a bad
                 // name gets its own reason and not a mere "no preset".
                 if (imaging::Status s = CheckPresetName(value); !s)
                     return Fail(p, "--preset " + value + ": " + s.Message());
                 path = FindPreset(folders, value);
                 if (path.empty())
                     return Fail(p, "no preset '" + value + "' in " + JoinWords(folders) +
                                        " (--list-presets lists them)");
             }
             Preset preset;
             std::vector<std::string> notes;
             // `notes` holds remarks that do not stop the load. They are passed on with the
             // preset's path in front, so that the caller can show them with the other notes of
             // the run.
             if (imaging::Status s = LoadPresetFile(path, preset, notes); !s)
                 return Fail(p, s.Message());
             for (const std::string& note : notes)
                 p.options.m_notes.push_back("preset '" + path + "': " + note);
             // Replaces all conversion settings, also an --output or --text typed earlier.
             // Settings outside m_params, such as --jobs, --quiet and the FILEs, stay. A
             // successful load is taken to give at least one output.
             p.options.m_params = preset.outputs[0];
             p.presetTop = preset.outputs[0];
             // assign drops the further outputs of an earlier --preset, so two presets do not add
             // up.
             p.options.m_moreOutputs.assign(preset.outputs.begin() + 1, preset.outputs.end());
             // The options before it are replaced; those after it change its values.
             p.hasFactor = p.hasSize = p.keepAspect = false;
             // Emptying the list makes the next size option the first again, so NewSize clears the
             // preset's size for it. It also keeps options that no longer have any effect from
             // being reported as conflicts in CheckTogether. Output sets typed earlier are kept.
             p.sizeOptions.clear();
             p.encoderOptions.clear();
             p.outputOptions.clear();
             p.hasCrop = p.hasBackground = p.compressionGiven = false;
             p.hasText = p.hasImage = p.hasFont = p.hasColour = false;
             p.markOptions.clear();
             p.hasOffset = p.hasMargin = p.hasOutline = p.hasShadow = false;
             return true;
         }},
        {{"--output-set", "'KEY=VALUE ...'",
          "one output of the run; repeated, each picture is decoded once and\nwritten once for "
          "each set. The keys are those of a preset file: " +
              OutputSetKeys() +
              ". A value with blanks goes in quotes. Each set starts from the\ndefaults for its "
              "format, size and names, and from the other options\nfor the rest, e.g. "
              "--output-set 'format=jpg quality=85 sizemode=long\nside=2048' --output-set "
              "'format=webp sizemode=fill box=1080x1080'"},
         {},
         [](Parse& p, const std::string& value) {
             // Only collected here: a set takes the watermark and other shared settings from the
             // rest of the command line, which may still follow.
             p.outputSets.push_back(value);
             return true;
         }},
        {{"--save-preset", "NAME",
          "save the options given (no FILE) as preset NAME in\n~/.config/rodivivaz/presets "
          "($XDG_CONFIG_HOME), replacing one of\nthat name; nothing is converted"},
         {},
         [](Parse& p, const std::string& value) {
             if (imaging::Status s = CheckPresetName(value); !s)
                 return Fail(p, "--save-preset '" + value + "': " + s.Message());
             // Does not change the action, unlike --help: the rest of the command line has to be
             // read first, since it is what gets saved. ParseCliArguments turns a name here into
             // SavePreset at the end.
             p.options.m_savePreset = value;
             return true;
         }},
        {{"--list-presets", "", "the presets --preset finds, one NAME a line"},
         {},
         [](Parse& p, const std::string&) {
             p.action = CliAction::ListPresets;
             return true;
         }},
    };
    return options;
}

// Matches whole names and aliases only, so a shortened option such as "--qual" is unknown. The
// result points into the static table and needs no release; null means no such option.
const Option* FindOption(const std::string& name)
{
    for (const Option& option : Options()) {
        if (option.row.name == name)
            return &option;
        for (const std::string& alias : option.aliases)
            if (alias == name)
                return &option;
    }
    return nullptr;
}

// The checks that look at several options at once.
bool CheckTogether(Parse& p)
{
    ConvertParams& params = p.options.m_params;
    // Both options are in sizeOptions as well, so this has to come before the general check to
    // give its own message.
    if (p.hasFactor && p.hasSize)
        return Fail(p, "give either --factor or --size, not both");
    // Repeating one option counts as two sizes, so "--long 800 --long 900" is refused too.
    if (p.sizeOptions.size() > 1)
        return Fail(p, "give one size, not both " + p.sizeOptions[0] + " and " + p.sizeOptions[1]);
    // Looks at the mode and not at --fill having been typed, so --crop may also follow a preset
    // that fills a box.
    if (p.hasCrop && params.m_size.mode != SizeMode::Fill)
        return Fail(p, "--crop goes with --fill");
    if (p.hasBackground && params.m_size.mode != SizeMode::Pad)
        return Fail(p, "--background goes with --pad");
    // A byte limit is met by lowering the quality, so it needs a format that has one and an
    // encoding that is not lossless. The settings are tested and not the options, so a preset's
    // --lossless counterpart counts as well.
    if (params.m_maxBytes > 0 && params.m_format &&
        (!params.m_format->choices.quality || params.m_encode.lossless))
        return Fail(p, "--max-bytes cannot be used with --format " +
                           std::string(params.m_format->outputWord) +
                           (params.m_encode.lossless ? " --lossless" : "") +
                           " (there is no quality to lower)");
    // Only for encoder options typed on the command line, since the message names them; settings
    // from a preset alone are left to CheckOutputSettings further down.
    if (!p.encoderOptions.empty() && params.m_format) {
        // An option the format cannot honour is refused, not left out in silence; "none" is
        // said for a format without compressions too.
        imaging::Status s = imaging::CheckEncodeOptions(*params.m_format, params.m_encode);
        // Catches "--format png --compression none": the settings passed the check, but the user
        // asked for a choice that the format does not offer.
        if (s && p.compressionGiven && !params.m_format->choices.tiffCompression)
            s = imaging::Status::Fail(imaging::ErrorCode::Unsupported,
                                      std::string(params.m_format->outputWord) +
                                          ": has no compression setting");
        if (!s) {
            std::string given;
            // Names all the encoder options given, as the check does not tell which one it
            // stumbled over; its own message follows in brackets.
            for (const std::string& option : p.encoderOptions)
                given += (given.empty() ? "" : ", ") + option;
            return Fail(p, given + " cannot be used with --format " +
                               std::string(params.m_format->outputWord) + " (" + s.Message() + ")");
        }
    }
    if (p.keepAspect && !p.hasSize)
        return Fail(p, "--keep-aspect goes with --size");
    if (p.hasText && p.hasImage)
        return Fail(p, "give either --text or --image, not both");
    // A text watermark given on the command line or by a preset.
    const bool text = p.hasText || (params.m_textWatermark && !params.m_watermark.empty());
    // `text` is also true for a text from a preset, so "--preset web --font ..." restyles that
    // text without a new --text.
    if ((p.hasFont || p.hasColour) && !text)
        return Fail(p, "--font and --colour go with --text");
    if (p.hasOutline && p.hasShadow)
        return Fail(p, "give either --outline or --shadow, not both");
    if ((p.hasOutline || p.hasShadow) && !text)
        return Fail(p, std::string(p.hasOutline ? "--outline" : "--shadow") + " goes with --text");
    // Any watermark will do here, text or image, typed or from a preset.
    if (!p.markOptions.empty() && !p.hasText && !p.hasImage && params.m_watermark.empty())
        return Fail(p, p.markOptions[0] + " goes with --text or --image");
    if (p.hasOffset && p.hasMargin)
        return Fail(p, "give either --offset or --margin, not both");
    // --size and --factor were only kept as text until now. The other size options have already
    // written their mode and numbers, so nothing is left to do for them.
    const imaging::Status size = p.hasSize
                                     ? SetPixelSize(params, p.widthText, p.heightText, p.keepAspect)
                                 : p.hasFactor ? SetSizeFactor(params, p.factorText)
                                               : imaging::Status::Ok();
    if (!size)
        return Fail(p, size.Message());
    // Runs after the size is settled, because it is given the first output as the preset had it
    // and as it stands now, along with each further output.
    for (ConvertParams& output : p.options.m_moreOutputs)
        FollowSharedKeys(p.presetTop, params, output);
    if (!p.outputSets.empty()) {
        // Gathers what would have to stand inside a set, so that an option outside the sets is
        // refused and not silently dropped. The message names the first one in the order of these
        // three lists, which need not be the first on the command line.
        std::vector<std::string> given = p.outputOptions;
        given.insert(given.end(), p.sizeOptions.begin(), p.sizeOptions.end());
        given.insert(given.end(), p.encoderOptions.begin(), p.encoderOptions.end());
        if (!given.empty())
            return Fail(p, given[0] + " goes inside --output-set when output sets are given (see "
                                      "--help)");
        std::vector<ConvertParams> sets;
        for (const std::string& text : p.outputSets) {
            // Starts as a full copy, so the watermark, the output folder and the other shared
            // settings carry over; then the keys of an output go back to their defaults before the
            // set's own are read.
            ConvertParams set = params;
            ResetOutputKeys(set);
            if (imaging::Status s = ReadOutputSet(text, set); !s)
                return Fail(p, "--output-set '" + text + "': " + s.Message());
            sets.push_back(std::move(set));
        }
        // Only after the loop, because each set is copied from `params`, which refers to the
        // caller's settings. There is at least one set here, and any further outputs of a preset
        // are replaced by the rest.
        params = sets[0];
        p.options.m_moreOutputs.assign(sets.begin() + 1, sets.end());
    }
    const size_t outputs = 1 + p.options.m_moreOutputs.size();
    for (size_t i = 0; i < outputs; ++i) {
        // Output 0 is the main settings and output i is entry i - 1 of the others; the messages
        // count from 1, so the first of the others is called "output 2".
        ConvertParams& output = i == 0 ? params : p.options.m_moreOutputs[i - 1];
        // Gives all outputs the run's one policy. A preset may hold Ask, but there is nobody to
        // ask on a command line, so existing files are then left alone.
        output.m_overwrite =
            params.m_overwrite == Overwrite::Ask ? Overwrite::Never : params.m_overwrite;
        const std::string which = outputs > 1 ? "output " + std::to_string(i + 1) + ": " : "";
        // Checked here for every output, so that bad settings stop the run with a usage error
        // before the first picture.
        if (imaging::Status s = CheckOutputSettings(output); !s)
            return Fail(p, which + s.Message());
        if (output.m_outputFolder.empty())
            return Fail(p, which + "the output folder is empty");
    }
    // Saving needs good settings but no pictures, so it comes after the checks above and returns
    // before a missing FILE would be an error. Paths from --files-from count as FILEs too.
    if (!p.options.m_savePreset.empty()) {
        if (!p.options.m_files.empty())
            return Fail(p, "--save-preset converts nothing: give no FILE");
        return true;
    }
    if (p.options.m_files.empty())
        return Fail(p, "no FILE to convert");
    return true;
}

}  // namespace

// The rows without their handlers, for callers outside this file, in the order of the table. They
// are copied once and the reference stays valid for the whole run.
const std::vector<CliOptionRow>& GetCliOptionRows()
{
    static const std::vector<CliOptionRow> rows = [] {
        std::vector<CliOptionRow> all;
        for (const Option& option : Options())
            all.push_back(option.row);
        return all;
    }();
    return rows;
}

// Builds the help from the option table, so a new option appears in it without a change here; only
// the introduction and the exit status are fixed text.
std::string GetCliUsage()
{
    std::string usage =
        "Usage: rodivivaz-cli [options] FILE...\n"
        "Converts each FILE (read by its content, whatever its extension) into\n"
        "DIR/<its name without the last extension>.<WORD>; two files of one name get\n"
        "name_1, name_2, ... instead of overwriting each other, and so does a file whose\n"
        "output would replace another FILE of the run.\n"
        "\n";
    for (const Option& option : Options()) {
        std::string head = "  " + option.row.name;
        for (const std::string& alias : option.aliases)
            head += ", " + alias;
        if (!option.row.valueName.empty())
            head += " " + option.row.valueName;
        // At least two blanks have to stay between an option and its text. "  --jobs N" has 10
        // characters and gets 11 blanks; "  --subsampling 420|422|444" has 27, so its text starts
        // on the next line.
        head += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                               : "\n" + std::string(kHelpColumn, ' ');
        // The help text in the help column, wrapped at spaces within 79 columns (the words
        // that come from the registry make some texts long).
        std::string text = option.row.help;
        // The line breaks inside the table's texts become blanks, and the loop below wraps the
        // whole text anew.
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::string help;
        while (text.size() > kHelpWidth) {
            // Searches backwards from index 58, so a line may use the full 58 characters when the
            // blank comes right behind them.
            size_t cut = text.rfind(' ', kHelpWidth);
            // A word longer than the column has no blank to break at and is cut at the full width.
            // This also keeps `cut` above 0, so each round shortens the text and the loop ends.
            if (cut == std::string::npos || cut == 0)
                cut = kHelpWidth;
            help += text.substr(0, cut) + "\n" + std::string(kHelpColumn, ' ');
            // Drops the blank at which the line was broken, but keeps the character when a long
            // word was cut in two.
            text = text.substr(text[cut] == ' ' ? cut + 1 : cut);
        }
        help += text;
        usage += head + help + "\n";
    }
    usage += "\n"
             "Exit status: 0 when every file was written (or skipped by --overwrite never),\n"
             "1 when any failed, 2 on bad usage,\n"
             "130 or 143 when stopped by SIGINT or SIGTERM (files being written are dropped\n"
             "whole; the files they would have replaced stay as they were).\n";
    return usage;
}

// Reads the arguments from left to right, letting each option's handler write into `options`, then
// checks them as a whole. `error` is set when the result is BadUsage, and `options` must not be
// used in that case.
CliAction ParseCliArguments(int argc, char** argv, unsigned defaultJobs, CliOptions& options,
                            std::string& error)
{
    // Clears whatever the caller had in it; the defaults set next have to be in place before the
    // first handler runs, since the options change them one by one.
    options = CliOptions();
    options.m_params.m_outputFolder = ".";
    options.m_params.m_format = imaging::FindOutputFormat("jpg");
    options.m_jobs = defaultJobs;
    Parse parse(options);
    bool optionsEnd = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a lone "-" are shorter than two characters and count as FILEs.
        // After "--" everything does, whatever it starts with.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            options.m_files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Splits at the first '=' only, so "--output-set=format=jpg" gives the value "format=jpg".
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* option = FindOption(name);
        if (!option) {
            error = "unknown option " + name;
            // Only for a single dash, where a file name was probably meant: "-photo.jpg" gets the
            // hint, "--photo" does not.
            if (arg.compare(0, 2, "--") != 0)
                error +=
                    " (a FILE whose name starts with '-' goes after '--', or as ./" + arg + ")";
            return CliAction::BadUsage;
        }
        // A value comes after '=' or as the next argument.
        std::string value;
        if (!option->row.valueName.empty()) {
            // The part after '=' may be empty and still counts as a value; it is up to the handler
            // to refuse it.
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // Takes the next argument whatever it looks like, so "--offset -10,5" works
                // although the value starts with a dash. The increment keeps the loop from reading
                // it again as an option.
                value = argv[++i];
            } else {
                error = "option " + name + " needs a value";
                return CliAction::BadUsage;
            }
        } else if (equals != std::string::npos) {
            error = "option " + name + " takes no value";
            return CliAction::BadUsage;
        }
        if (!option->apply(parse, value)) {
            error = parse.error;
            return CliAction::BadUsage;
        }
        // Help, the version and the list of presets need no FILE and no valid combination of
        // options, so they return before CheckTogether.
        if (parse.action != CliAction::Convert)
            return parse.action;
    }
    // Must follow the loop, since it needs all the options and finishes what the handlers only
    // collected: the size texts and the output sets.
    if (!CheckTogether(parse)) {
        error = parse.error;
        return CliAction::BadUsage;
    }
    return options.m_savePreset.empty() ? CliAction::Convert : CliAction::SavePreset;
}

// The folders --preset searches, found with the help of the program's own folder, which is an
// empty string when it cannot be determined.
std::vector<std::string> GetCliPresetFolders()
{
    return GetPresetFolders(ProgramFolder());
}
