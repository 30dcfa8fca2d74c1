// Reading the command line of rodivivaz-cli.
#include "cli/cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "core/native_path.h"
#include "imaging/format_registry.h"

namespace {

// The options that take a value.
const char* const kValueOptions[] = {"--format",    "--output", "--factor",    "--size",
                                     "--text",      "--font",   "--colour",    "--color",
                                     "--image",     "--align",  "--offset",    "--jobs",
                                     "--overwrite", "--report", "--files-from"};
// More workers than this only add memory: every one holds a whole decoded picture.
constexpr long kMaxJobs = 256;

// A template, so it takes both the plain array kAlignWords and whatever container
// OutputFormatWords returns; the words only need to convert to std::string. The words "a" and "b"
// give "a, b", and an empty list gives an empty string.
template <typename Words> std::string JoinWords(const Words& words)
{
    std::string joined;
    // The separator goes in front of a word once something has been written, so there is none to
    // trim at the end.
    for (const auto& word : words)
        joined += (joined.empty() ? "" : ", ") + std::string(word);
    return joined;
}

// Accepts exactly six hex digits in either case, with or without one leading '#'. On false,
// `colour` keeps the value it had.
bool ReadColour(const std::string& text, wxColour& colour)
{
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // Checked before strtoul, which would otherwise take a sign, leading blanks or a "0x" prefix
    // and silently stop at the first character it cannot read.
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    // Each cast keeps the low eight bits of the shifted value. FF8000 gives 0xFF (255) for red,
    // 0xFF80 cut to 0x80 (128) for green, and 0x00 for blue.
    colour.Set(static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
               static_cast<unsigned char>(value));
    return true;
}

// Accepts a decimal number from 1 to kMaxJobs; `jobs` is written only on success.
bool ReadJobs(const std::string& text, unsigned& jobs)
{
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a range error.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // `end` must have reached the end of the text: "8x" stops at 'x' and is refused, and so is
    // "abc", where nothing was read. Leading blanks and a plus sign pass, because strtol itself
    // accepts them.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 1 || value > kMaxJobs)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

// Adds the paths of a list file, one a line (empty lines skipped), as FILE arguments.
bool ReadFileList(const std::string& list, CliOptions& options, std::string& error)
{
    // Stays unopened when the list is "-"; it is declared out here so that it outlives the
    // reference `in` taken below.
    std::ifstream file;
    if (list != "-") {
        file.open(list, std::ios::binary);
        if (!file) {
            error = "cannot read the file list '" + list + "': " + std::strerror(errno);
            return false;
        }
    }
    // Both sides are bound as std::istream, so one loop serves standard input and a file alike.
    std::istream& in = list == "-" ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        // Lists with CR LF line ends would otherwise give paths ending in '\r'. This comes before
        // the empty test, so a line holding only '\r' is skipped too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // The two vectors grow together: ExpandInputs pairs m_files[i] with m_fileArgs[i], so
        // every place that adds to one must add to the other.
        options.m_files.push_back(FromNativePath(line.c_str()));
        options.m_fileArgs.push_back(line);
    }
    // Reaching the end of the list sets eof and fail as well, so only bad() tells a real read
    // error from a normal end. Paths read before the error stay in `options`, but the caller gives
    // up on the run.
    if (in.bad()) {
        error = "cannot read the file list '" + list + "'";
        return false;
    }
    return true;
}

}  // namespace

// The format and alignment words come from the same tables the parser checks against, so those
// lists follow the tables. The options themselves are written out by hand, and a new one needs its
// line here.
std::string GetCliUsage()
{
    return "Usage: rodivivaz-cli [options] FILE...\n"
           "Converts each FILE (read by its content, whatever its extension) into\n"
           "DIR/<its name without the last extension>.<WORD>; two files of one name get\n"
           "name_1, name_2, ... instead of overwriting each other, and so does a file whose\n"
           "output would replace another FILE of the run.\n"
           "\n"
           "  --format WORD      output format: " +
           JoinWords(imaging::OutputFormatWords()) +
           " (default jpg)\n"
           "  --output DIR       output folder, which must exist (default: the current one)\n"
           "  --factor X         resize by a factor from 0.1 to 10 (default 1: keep the size)\n"
           "  --size WxH         resize to W x H pixels\n"
           "  --keep-aspect      with --size: fit into W x H keeping the aspect ratio\n"
           "  --text TEXT        text watermark, drawn as the window draws it\n"
           "  --font DESC        its font, e.g. \"DejaVu Sans Bold 24\" (default: the desktop's,\n"
           "                     or Sans 10 without a display)\n"
           "  --colour RRGGBB    its colour in hex (default 000000)\n"
           "  --image PATH       image watermark, laid over at its own size\n"
           "  --align WORD       " +
           JoinWords(kAlignWords) +
           " (default TopLeft)\n"
           "  --offset X,Y       watermark margins in pixels (default 0,0)\n"
           "  --shrink-only      never enlarge: a picture smaller than the target keeps its size\n"
           "  --strip            leave out EXIF and XMP (camera, place, names); the colour\n"
           "                     profile stays\n"
           "  --srgb             turn the colours into sRGB and write no colour profile (for\n"
           "                     the web)\n"
           "  --recursive        a FILE that is a folder brings every picture under it; the\n"
           "                     outputs mirror its sub-folders under DIR\n"
           "  --files-from LIST  read more FILEs from LIST, one path a line ('-': standard input)\n"
           "  --overwrite WHAT   an output file that exists already: always (replace it, the\n"
           "                     default), never (skip the FILE and say so), rename (write\n"
           "                     name_1, name_2, ... beside it)\n"
           "  --keep-dates       outputs take their source's modification time\n"
           "  --report FILE      a tab-separated line per FILE: path, result (converted, failed,\n"
           "                     skipped, not converted), reason, output path, milliseconds;\n"
           "                     written even when the run fails\n"
           "  --jobs N           files converted at once (default: the number of cores)\n"
           "  --quiet            no progress line\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 when every file was written (or skipped by --overwrite never),\n"
           "1 when any failed, 2 on bad usage,\n"
           "130 or 143 when stopped by SIGINT or SIGTERM (files being written are dropped\n"
           "whole; the files they would have replaced stay as they were).\n";
}

// One pass over the arguments stores values and notes which options were seen; rules about
// combinations wait until after the loop, so the order of options does not matter. FILEs and
// options may be mixed. A repeated option overrides its earlier value, except --files-from, which
// adds more files. The first error, --help or --version met ends the reading, leaving `options`
// partly filled.
CliAction ParseCliArguments(int argc, char** argv, unsigned defaultJobs, CliOptions& options,
                            std::string& error)
{
    ConvertParams& params = options.m_params;
    params.m_outputFolder = ".";
    params.m_format = "jpg";
    params.m_colour = wxColour(0, 0, 0);
    options.m_jobs = defaultJobs;
    // These record that an option was given, which its value alone cannot show: --colour 000000
    // equals the default, yet still requires --text.
    bool hasFactor = false, hasSize = false, keepAspect = false, hasImage = false;
    bool hasFont = false, hasColour = false;
    // Kept as text until the loop ends, because --keep-aspect may come after --size and
    // SetPixelSize needs both.
    wxString factorText, widthText, heightText;
    bool optionsEnd = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a lone "-" count as FILEs; "-" means standard input only as the
        // value of --files-from.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            options.m_files.push_back(FromNativePath(argv[i]));
            options.m_fileArgs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return CliAction::Help;
        if (arg == "--version")
            return CliAction::Version;
        if (arg == "--quiet") {
            options.m_quiet = true;
            continue;
        }
        if (arg == "--keep-aspect") {
            keepAspect = true;
            continue;
        }
        if (arg == "--strip" || arg == "--srgb") {
            (arg == "--strip" ? params.m_stripMetadata : params.m_toSrgb) = true;
            continue;
        }
        if (arg == "--shrink-only" || arg == "--recursive" || arg == "--keep-dates") {
            (arg == "--shrink-only" ? params.m_shrinkOnly
             : arg == "--recursive" ? options.m_recursive
                                    : options.m_keepDates) = true;
            continue;
        }
        // Every other option takes a value, as the next argument or after '='.
        std::string value;
        // Only the first '=' splits, so --text=a=b has the value "a=b". Without one, substr runs
        // to the end and the name is the whole argument.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Looked up before a value is taken, so a mistyped option is reported as unknown and not
        // as lacking a value. A switch given a value, such as --quiet=1, missed the exact
        // comparisons above and ends here as well.
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) ==
            std::end(kValueOptions)) {
            error = "unknown option " + name;
            if (arg.compare(0, 2, "--") != 0)
                error +=
                    " (a FILE whose name starts with '-' goes after '--', or as ./" + arg + ")";
            return CliAction::BadUsage;
        }
        // An empty value after '=' is accepted here, and `arg` is cut back to the bare name for
        // the comparisons below.
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (i + 1 < argc) {
            // The next argument is taken even if it starts with '-', which lets "--files-from -"
            // work; it also means "--output --quiet" names a folder "--quiet".
            value = argv[++i];
        } else {
            error = "option " + arg + " needs a value";
            return CliAction::BadUsage;
        }
        const wxString wxValue = FromNativePath(value.c_str());

        if (arg == "--format") {
            if (!imaging::FindOutputFormat(value)) {
                error = "unknown format '" + value + "'; use one of " +
                        JoinWords(imaging::OutputFormatWords());
                return CliAction::BadUsage;
            }
            params.m_format = value;
        } else if (arg == "--output") {
            params.m_outputFolder = wxValue;
        } else if (arg == "--factor") {
            hasFactor = true;
            factorText = wxValue;
        } else if (arg == "--size") {
            hasSize = true;
            // "800x600" splits into "800" and "600". Without an x the whole value becomes the
            // width and the height stays empty, for SetPixelSize to judge after the loop.
            const size_t by = value.find_first_of("xX");
            widthText = FromNativePath(value.substr(0, by).c_str());
            heightText =
                by == std::string::npos ? wxString() : FromNativePath(value.substr(by + 1).c_str());
        } else if (arg == "--text") {
            options.m_hasText = true;
            params.m_textWatermark = true;
            params.m_watermark = TrimWatermark(wxValue);
        } else if (arg == "--font") {
            hasFont = true;
            options.m_fontDesc = wxValue;
        } else if (arg == "--colour" || arg == "--color") {
            hasColour = true;
            if (!ReadColour(value, params.m_colour)) {
                error = "colour '" + value + "' is not six hex digits RRGGBB";
                return CliAction::BadUsage;
            }
        } else if (arg == "--image") {
            // The path shares m_watermark with the text of --text, and m_textWatermark tells which
            // of the two it holds. That is why giving both is refused below.
            hasImage = true;
            params.m_textWatermark = false;
            params.m_watermark = TrimWatermark(wxValue);
        } else if (arg == "--align") {
            // The position in kAlignWords is itself the code stored in m_align, so the order of
            // that table matters. Case is ignored.
            int code = -1;
            for (int a = 0; a < static_cast<int>(std::size(kAlignWords)); ++a)
                if (strcasecmp(value.c_str(), kAlignWords[a]) == 0)
                    code = a;
            if (code < 0) {
                error = "unknown alignment '" + value + "'; use one of " + JoinWords(kAlignWords);
                return CliAction::BadUsage;
            }
            params.m_align = code;
        } else if (arg == "--offset") {
            // Read like the window's X and Y fields: a text without a number gives 0.
            const size_t comma = value.find(',');
            // "10,20" passes "10" and "20" on; "10" alone leaves Y at 0.
            params.m_offsetX = ReadWholeNumber(FromNativePath(value.substr(0, comma).c_str()));
            params.m_offsetY =
                comma == std::string::npos
                    ? 0
                    : ReadWholeNumber(FromNativePath(value.substr(comma + 1).c_str()));
        } else if (arg == "--overwrite") {
            if (value == "always" || value == "never" || value == "rename") {
                options.m_overwrite = value == "always"  ? Overwrite::Always
                                      : value == "never" ? Overwrite::Never
                                                         : Overwrite::Rename;
            } else {
                error = "--overwrite takes always, never or rename";
                return CliAction::BadUsage;
            }
        } else if (arg == "--report") {
            options.m_reportPath = wxValue;
        } else if (arg == "--files-from") {
            // The listed paths land where the option stands among the FILEs, and that order
            // decides which of two files of one name gets the number. ReadFileList has already
            // filled `error`.
            if (!ReadFileList(value, options, error))
                return CliAction::BadUsage;
        } else if (arg == "--jobs") {
            if (!ReadJobs(value, options.m_jobs)) {
                error = "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs);
                return CliAction::BadUsage;
            }
        } else {
            // Reached only if a name is added to kValueOptions without a branch above.
            error = "unknown option " + arg;
            return CliAction::BadUsage;
        }
    }

    if (hasFactor && hasSize) {
        error = "give either --factor or --size, not both";
        return CliAction::BadUsage;
    }
    if (keepAspect && !hasSize) {
        error = "--keep-aspect goes with --size";
        return CliAction::BadUsage;
    }
    if (options.m_hasText && hasImage) {
        error = "give either --text or --image, not both";
        return CliAction::BadUsage;
    }
    // Tests m_hasText and not the text, so a font given with a blank --text is still accepted.
    if ((hasFont || hasColour) && !options.m_hasText) {
        error = "--font and --colour go with --text";
        return CliAction::BadUsage;
    }
    wxString sizeError;
    // With --size only SetPixelSize runs; otherwise SetSizeFactor runs only if --factor was given.
    // With neither, the size settings of `params` keep their defaults.
    if (hasSize ? !SetPixelSize(params, widthText, heightText, keepAspect, sizeError)
                : hasFactor && !SetSizeFactor(params, factorText, sizeError)) {
        error = sizeError.utf8_string();
        return CliAction::BadUsage;
    }
    // The default is ".", so only an explicit empty --output gets here. Whether the folder exists
    // is tested later, in Run.
    if (params.m_outputFolder.empty()) {
        error = "the output folder is empty";
        return CliAction::BadUsage;
    }
    // Also catches a --files-from list that held nothing but empty lines.
    if (options.m_files.empty()) {
        error = "no FILE to convert";
        return CliAction::BadUsage;
    }
    return CliAction::Convert;
}
