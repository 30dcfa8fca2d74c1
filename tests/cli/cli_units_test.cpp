// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's parts on their own: the option table, the walk of the inputs, the report's
// place, the escaping of messages.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_options.h"
#include "cli/inputs.h"
#include "cli/one_line.h"
#include "cli/report.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Parses `args` as the program's arguments (the program's name in front).
CliAction Parse(std::vector<std::string> args, CliOptions& options, std::string& error)
{
    // The name goes in before any pointer is taken: a later insert could move the strings and
    // leave argv pointing at freed memory. args is this function's own copy, so the caller's list
    // is unchanged and the pointers hold until the return.
    args.insert(args.begin(), "rodivivaz-cli");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // argv gets no closing null pointer, so the count is the only bound the parser has.
    return ParseCliArguments(int(argv.size()), argv.data(), 3, options, error);
}

// A value each option takes, as a script would give it.
std::string SampleValue(const CliOptionRow& row)
{
    // A row without a branch falls through to the plain word at the end. A new option with a
    // stricter value needs a branch here, or the table test below fails on it.
    if (row.name == "--format")
        return "png";
    if (row.name == "--size")
        return "640x480";
    if (row.name == "--factor")
        return "0.5";
    if (row.name == "--colour")
        return "ff0000";
    if (row.name == "--align")
        return "Center";
    if (row.name == "--offset")
        return "3,4";
    if (row.name == "--overwrite")
        return "never";
    if (row.name == "--jobs")
        return "2";
    if (row.name == "--files-from")
        return "/dev/null";
    if (row.name == "--long" || row.name == "--short" || row.name == "--width" ||
        row.name == "--height")
        return "100";
    if (row.name == "--fit" || row.name == "--fill" || row.name == "--pad")
        return "100x50";
    if (row.name == "--crop")
        return "smart";
    if (row.name == "--background")
        return "#ff000080";
    if (row.name == "--megapixels")
        return "2";
    if (row.name == "--name")
        return "{n:3}-{name}";
    if (row.name == "--metadata")
        return "personal";
    if (row.name == "--quality")
        return "75";
    if (row.name == "--effort")
        return "5";
    if (row.name == "--subsampling")
        return "444";
    if (row.name == "--compression")
        return "lzw";
    if (row.name == "--max-bytes")
        return "1.5M";
    if (row.name == "--output-set")
        return "format=webp quality=70 sizemode=fill box=10x10";
    // This branch also writes the file it names. The stream is a temporary that closes at the end
    // of its statement, so the text is written out before the parser opens the path. The table
    // test asks for the value twice and gets the same file rewritten.
    if (row.name == "--preset") {
        const fs::path file = fs::path(testing::TempDir()) / "units_sample.preset";
        std::ofstream(file) << "FORMAT=png\n[output 2]\nFORMAT=jpg\n";
        return file.string();
    }
    if (row.name == "--margin")
        return "5%";
    if (row.name == "--opacity")
        return "40";
    if (row.name == "--mark-width")
        return "20%";
    if (row.name == "--outline" || row.name == "--shadow")
        return "white";
    if (row.name == "--memory-budget")
        return "512";
    return "x";
}

}  // namespace

TEST(CliOptionTable, EveryOptionParsesAndIsInTheHelp)
{
    const std::string usage = GetCliUsage();
    for (const CliOptionRow& row : GetCliOptionRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(usage.find("  " + row.name), std::string::npos);
        // The order is fixed: companion option, option under test, its value, then the FILE. The
        // '=' form further down cuts from the end and relies on it.
        std::vector<std::string> args;
        // Options that only go with another one get it.
        if (row.name == "--keep-aspect")
            args = {"--size", "4x4"};
        if (row.name == "--font" || row.name == "--colour" || row.name == "--margin" ||
            row.name == "--opacity" || row.name == "--mark-width" || row.name == "--outline" ||
            row.name == "--shadow" || row.name == "--tile" || row.name == "--tile-diagonal")
            args = {"--text", "mark"};
        if (row.name == "--crop")
            args = {"--fill", "9x9"};
        // Each encoder option with a format that honours it.
        if (row.name == "--lossless" || row.name == "--effort")
            args = {"--format", "webp"};
        if (row.name == "--compression")
            args = {"--format", "tif"};
        if (row.name == "--background")
            args = {"--pad", "9x9"};
        args.push_back(row.name);
        if (!row.valueName.empty())
            args.push_back(SampleValue(row));
        // Saving a preset converts nothing, so it takes no FILE.
        const bool saves = row.name == "--save-preset";
        if (!saves)
            args.push_back("a.png");
        CliOptions options;
        std::string error;
        const CliAction action = Parse(args, options, error);
        const CliAction parsed = saves ? CliAction::SavePreset : CliAction::Convert;
        EXPECT_EQ(action, row.name == "--help"           ? CliAction::Help
                          : row.name == "--version"      ? CliAction::Version
                          : row.name == "--list-presets" ? CliAction::ListPresets
                                                         : parsed)
            << error;
        if (!row.valueName.empty() && row.name != "--files-from") {
            // The value may also follow an '=' in the same argument.
            args.erase(args.end() - (saves ? 2 : 3), args.end());
            // The erase above took the option, its value and the FILE, or just the first two for
            // --save-preset, and kept any companion in front. So --text mark --margin 5% a.png
            // becomes --text mark --margin=5% a.png.
            args.push_back(row.name + "=" + SampleValue(row));
            if (!saves)
                args.push_back("a.png");
            EXPECT_EQ(Parse(args, options, error), parsed) << error;
        }
    }
}

TEST(CliOptionTable, RefusesWhatItDoesNotKnowWithTheReason)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus", "a.png"}, "unknown option --bogus"},
        {{"-x.png"},
         "unknown option -x.png (a FILE whose name starts with '-' goes after '--', or as "
         "./-x.png)"},
        {{"--quiet=yes", "a.png"}, "option --quiet takes no value"},
        {{"a.png", "--output"}, "option --output needs a value"},
        {{"--format", "heic", "a.png"},
         "unknown format 'heic' (it is read, not written); use one of "},
        {{"--jobs", "0", "a.png"}, "--jobs needs a whole number from 1 to 256"},
        {{"--factor", "11", "a.png"}, "Invalid Size factor!"},
        {{"--font", "Sans 9", "a.png"}, "--font and --colour go with --text"},
        {{}, "no FILE to convert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        CliOptions options;
        std::string error;
        EXPECT_EQ(Parse(c.args, options, error), CliAction::BadUsage);
        // A search from position 0 backwards can match only at the start, so this is a prefix
        // test. A case may leave out the tail of its message, as the heic one does before the list
        // of formats.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    CliOptions options;
    std::string error;
    // After -- even --quiet, an option in the cases above, is taken as a FILE.
    ASSERT_EQ(Parse({"--", "-dash.png", "--quiet"}, options, error), CliAction::Convert);
    EXPECT_EQ(options.m_files, (std::vector<std::string>{"-dash.png", "--quiet"}));
}

TEST(CliInputs, WalkSortedWithoutTheOutputFolderAndSayWhatCannotBeRead)
{
    const fs::path top = testsupport::MakeFolderForTest("cli_");
    // The names are out of order, so the sorting has to come from the walk. The files all hold the
    // same single letter, so notes.txt can be left out only by its name, and a.JPG shows that the
    // extension's case does not matter.
    for (const char* name : {"b/2.png", "a.JPG", "b/1.tif", "out/old.png", "notes.txt"}) {
        fs::create_directories((top / name).parent_path());
        ASSERT_TRUE(testsupport::WriteBytes(top / name, "x"));
    }
    const std::vector<Input> inputs =
        ExpandInputs({top.string(), (top / "single.png").string()}, true, (top / "out").string());
    std::vector<std::string> found;
    // Path and subfolder are joined with a bar to compare both at once. The subfolder is counted
    // from the folder given as input: b/1.tif gives b, while a file at the top or named directly
    // gives an empty one.
    for (const Input& input : inputs)
        found.push_back(fs::path(input.path).lexically_relative(top).string() + "|" +
                        input.subfolder);
    EXPECT_EQ(found, (std::vector<std::string>{"a.JPG|", "b/1.tif|b", "b/2.png|b", "single.png|"}));
    EXPECT_TRUE(inputs.back().error.empty());  // a FILE that does not exist fails when read
}

TEST(CliReport, IsNeverAPictureOfTheRun)
{
    const fs::path top = testsupport::MakeFolderForTest("cli_");
    ASSERT_TRUE(testsupport::WriteBytes(top / "v.png", "x"));
    fs::create_directories(top / "out");
    const std::vector<Input> inputs = {{(top / "v.png").string(), "", ""}};
    // This output exists only as a name, as it would before a run, so the check has to refuse it
    // without a file to look at.
    const std::vector<std::string> outputs = {(top / "out" / "v.jpg").string()};
    EXPECT_NE(CheckReportPath((top / "v.png").string(), inputs, outputs), "");
    // The same source spelled through out/.. shows that comparing the strings alone would not be
    // enough.
    EXPECT_NE(CheckReportPath((top / "out" / ".." / "v.png").string(), inputs, outputs), "");
    EXPECT_NE(CheckReportPath((top / "out" / "v.jpg").string(), inputs, outputs), "");
    EXPECT_EQ(CheckReportPath((top / "report.tsv").string(), inputs, outputs), "");
    // Line breaks, tabs and control bytes become backslash escapes, so a name that holds them
    // cannot split a line or a column.
    EXPECT_EQ(OneLine("a\nb\tc\x01"), "a\\nb\\tc\\x01");
}

TEST(CliPresets, TheOptionsAfterAPresetChangeItAndThoseBeforeItAreReplaced)
{
    const fs::path file = fs::path(testing::TempDir()) / "units_two_outputs.preset";
    // The lines before [output 2] describe the first output, those after it a second one that sets
    // nothing but its format.
    std::ofstream(file) << "FORMAT=webp\nQUALITY=60\nSIZEMODE=long\nSIDE=300\nMETADATA=personal\n"
                           "[output 2]\nFORMAT=png\n";
    CliOptions options;
    std::string error;
    // Arguments take effect from left to right: --quality 20 and --metadata none give way to the
    // preset's 60 and personal, then --long 50 overrides its SIDE=300.
    ASSERT_EQ(Parse({"--quality", "20", "--metadata", "none", "--preset", file.string(), "--long",
                     "50", "--output", "/tmp", "a.png"},
                    options, error),
              CliAction::Convert)
        << error;
    EXPECT_EQ(options.m_params.m_encode.quality, 60);  // before it: replaced
    EXPECT_EQ(options.m_params.m_size.side, 50u);      // after it: changed
    EXPECT_EQ(options.m_params.m_metadata, MetadataChoice::RemovePersonal);
    // The first output lives in m_params, so two outputs leave one here.
    ASSERT_EQ(options.m_moreOutputs.size(), 1u);
    EXPECT_EQ(GetFormatWord(options.m_moreOutputs[0]), "png");
    EXPECT_EQ(options.m_moreOutputs[0].m_outputFolder, "/tmp");  // the run's, for every output

    // The same object is parsed into again, now with --metadata after the preset, where it reaches
    // the second output too.
    ASSERT_EQ(Parse({"--preset", file.string(), "--metadata", "none", "a.png"}, options, error),
              CliAction::Convert)
        << error;
    EXPECT_EQ(options.m_moreOutputs[0].m_metadata, MetadataChoice::RemoveAll);
    EXPECT_EQ(options.m_moreOutputs[0].m_size.mode, SizeMode::Classic);  // its own size
}
