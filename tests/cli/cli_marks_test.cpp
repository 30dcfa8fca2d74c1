// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's watermark options: opacity, relative width, nine places, margins, outline
// or shadow, tiling; and what they refuse.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

// Checks the watermark options at two levels. The first two tests call ParseCliArguments
// in-process through Parse and compare the filled CliOptions, or the refusal message, with what is
// expected. The other three run the built program through the shell in a temporary folder and
// judge it by its exit status and the bytes of the files it leaves. Each of those folders is
// deleted and made again at the start of its test, so nothing left by an earlier run can satisfy a
// check.
CliAction Parse(std::vector<std::string> args, CliOptions& options, std::string& error)
{
    // The parser receives its arguments as main would, so the program's own name has to stand
    // first.
    args.insert(args.begin(), "rodivivaz-cli");
    // These pointers lead into the strings of args, which is Parse's own copy. They are taken
    // after the insert above, because growing the vector can move the strings and would leave
    // earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return ParseCliArguments(int(argv.size()), argv.data(), 3, options, error);
}

}  // namespace

// One options object serves all the parses of this test, so a value left over from an earlier
// parse would show up in a later check.
TEST(CliMarks, ReadsEachWatermarkOption)
{
    CliOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--text", "(c) {date:%Y} {name}", "--opacity", "35", "--mark-width", "12.5%",
                     "--align", "bottom", "--margin", "4%,2.5%", "--outline", "#102030",
                     "--tile-diagonal", "a.png"},
                    options, error),
              CliAction::Convert)
        << error;
    const ConvertParams& params = options.m_params;
    EXPECT_EQ(params.m_watermark, "(c) {date:%Y} {name}");
    EXPECT_EQ(params.m_mark.opacity, 35);
    EXPECT_EQ(params.m_mark.widthPercent, 12.5);
    EXPECT_EQ(params.m_align, ALIGN_BOTTOM);
    EXPECT_TRUE(params.m_mark.marginPercent);
    EXPECT_EQ(params.m_mark.marginX, 4);
    EXPECT_EQ(params.m_mark.marginY, 2.5);
    EXPECT_EQ(params.m_mark.edge, MarkEdge::Outline);
    // The six digits are read as three hexadecimal pairs: #102030 gives 0x10, 0x20 and 0x30.
    EXPECT_EQ(params.m_mark.edgeColour, (imaging::Rgb{0x10, 0x20, 0x30}));
    EXPECT_EQ(params.m_mark.tile, MarkTile::Diagonal);

    // Whole pixels land in m_offsetX and m_offsetY and leave the percentages at 0; percentages do
    // the reverse and set marginPercent. A single 5% counts for both directions, so it reads as 5
    // and 5.
    const struct {
        std::vector<std::string> args;
        long x, y;
        double percentX, percentY;
        bool percent;
    } margins[] = {
        {{"--margin", "12,-3"}, 12, -3, 0, 0, false},
        {{"--margin", "5%"}, 0, 0, 5, 5, true},
        {{"--margin", "0%,100%"}, 0, 0, 0, 100, true},
    };
    for (const auto& m : margins) {
        SCOPED_TRACE(m.args[1]);
        std::vector<std::string> args = m.args;
        args.insert(args.end(), {"--text", "x", "--shadow", "grey", "a.png"});
        ASSERT_EQ(Parse(args, options, error), CliAction::Convert) << error;
        EXPECT_EQ(options.m_params.m_offsetX, m.x);
        EXPECT_EQ(options.m_params.m_offsetY, m.y);
        EXPECT_EQ(options.m_params.m_mark.marginPercent, m.percent);
        EXPECT_EQ(options.m_params.m_mark.marginX, m.percentX);
        EXPECT_EQ(options.m_params.m_mark.marginY, m.percentY);
        EXPECT_EQ(options.m_params.m_mark.edge, MarkEdge::Shadow);
    }
    // Without the new options nothing changes.
    ASSERT_EQ(Parse({"--text", "x", "a.png"}, options, error), CliAction::Convert);
    // The first parse set opacity 35, so -1 here also shows that a parse starts again from the
    // defaults. It stands for "not given", which 0 could not do, as 0 is an accepted opacity.
    EXPECT_EQ(options.m_params.m_mark.opacity, -1);
    EXPECT_EQ(options.m_params.m_mark.widthPercent, 0);
    EXPECT_EQ(options.m_params.m_mark.edge, MarkEdge::None);
    EXPECT_EQ(options.m_params.m_mark.tile, MarkTile::None);
}

TEST(CliMarks, RefusesBadValuesSayingWhatIsAccepted)
{
    // The cases cover values outside the range, values of the wrong form, pairs that exclude each
    // other and options that lack the text or image they belong to.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--text", "x", "--opacity", "150"},
         "--opacity takes a whole number from 0 to 100 (per cent), not '150'"},
        {{"--text", "x", "--opacity", "-1"},
         "--opacity takes a whole number from 0 to 100 (per cent), not '-1'"},
        {{"--text", "x", "--opacity", "33.3"},
         "--opacity takes a whole number from 0 to 100 (per cent), not '33.3'"},
        {{"--image", "l.png", "--mark-width", "0%"},
         "--mark-width takes a percentage of the picture's width above 0 and at most 100, such "
         "as 25%, not '0%'"},
        {{"--image", "l.png", "--mark-width", "500%"},
         "--mark-width takes a percentage of the picture's width above 0 and at most 100, such "
         "as 25%, not '500%'"},
        {{"--text", "x", "--margin", "5"}, "--margin takes X,Y in whole pixels, P% or X%,Y%"},
        {{"--text", "x", "--margin", "5%,3"}, "--margin takes X,Y in whole pixels, P% or X%,Y%"},
        {{"--text", "x", "--margin", "120%"}, "--margin takes X,Y in whole pixels, P% or X%,Y%"},
        {{"--text", "x", "--align", "Middle"},
         "unknown alignment 'Middle'; use one of TopLeft, TopRight, BottomLeft, BottomRight, "
         "Center, Top, Bottom, Left, Right"},
        {{"--text", "x", "--outline", "#12345"}, "--outline takes #rrggbb or a colour name"},
        {{"--text", "x", "--outline", "red", "--shadow", "blue"},
         "give either --outline or --shadow, not both"},
        {{"--image", "l.png", "--outline", "red"}, "--outline goes with --text"},
        {{"--opacity", "50"}, "--opacity goes with --text or --image"},
        {{"--tile"}, "--tile goes with --text or --image"},
        {{"--text", "x", "--offset", "1,2", "--margin", "3,4"},
         "give either --offset or --margin, not both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = c.args;
        // With a FILE present the refusal has to come from the options under test, not from an
        // empty list of inputs.
        args.push_back("a.png");
        CliOptions options;
        std::string error;
        EXPECT_EQ(Parse(args, options, error), CliAction::BadUsage);
        // rfind with position 0 can match only at the start, so this asks that the message begins
        // with the expected text; more may follow it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(CliMarks, BadUsageExitsWith2AndWritesNothing)
{
    const fs::path dir = fs::path(testing::TempDir()) / "cli_marks_exit";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The shell changes into the folder first, so err.txt and any picture written beside it would
    // land where the checks look.
    const std::string command = std::string("cd '") + dir.string() + "' && '" + RODIVIVAZ_CLI +
                                "' --text mark --opacity 150 '" +
                                testsupport::DataPath("watermark/photo.png") + "' 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // No --format is given, and a picture converted without one is named .jpg; that is the name to
    // look for.
    EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
    const std::vector<uint8_t> err = testsupport::ReadBytes((dir / "err.txt").string());
    EXPECT_NE(std::string(err.begin(), err.end()).find("not '150'"), std::string::npos);
}

TEST(CliMarks, MarksSizedToEachPictureAreTheSameWithOneOrFourJobs)
{
    // Pictures of three widths, twice each: on four workers the marks of a width are made
    // once and shared; the files are those of one worker.
    const fs::path dir = fs::path(testing::TempDir()) / "cli_marks_jobs";
    fs::remove_all(dir);
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "four");
    std::string inputs;
    // With --mark-width 30% these widths ask for marks of 48, 99 and 150 pixels. The index i % 3
    // gives in0 and in3 the same width, in1 and in4 the next, in2 and in5 the last.
    const uint32_t widths[] = {160, 330, 500};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        ASSERT_TRUE(static_cast<bool>(
            imaging::SaveFile(testsupport::PatternImage(widths[i % 3], 120, false),
                              (dir / name).string(), imaging::ImageType::Png, {})));
        inputs += " " + name;
    }
    const std::string logo = testsupport::DataPath("watermark/logo.png");
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "image");
        // The text holds {name}, so even two pictures of one width carry different texts, while
        // the image mark is one logo that pictures of the same width can have in common.
        const std::string mark =
            text ? "--text '{name} {width}' --font 'DejaVu Sans 12' --outline white"
                 : "--image '" + logo + "' --opacity 60";
        // The two runs differ only in the number of jobs and the output folder, so a difference
        // between the files can come only from the work being shared out.
        for (const char* jobs : {"1", "4"}) {
            const std::string command = "cd '" + dir.string() + "' && '" + RODIVIVAZ_CLI +
                                        "' --quiet --format png --mark-width 30% --margin 5% " +
                                        "--align Bottom --jobs " + jobs + " --output " +
                                        (jobs[0] == '1' ? "one" : "four") + " " + mark + inputs;
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        }
        for (int i = 0; i < 6; ++i) {
            const std::string name = "in" + std::to_string(i) + ".png";
            EXPECT_EQ(testsupport::ReadBytes((dir / "one" / name).string()),
                      testsupport::ReadBytes((dir / "four" / name).string()))
                << name;
        }
    }
}

// {n} is each picture's place in the run: two same pictures get different marks, and the
// second picture's mark is the one typed as "2".
TEST(CliMarks, TheNumberFieldIsEachPicturesPlaceInTheRun)
{
    const fs::path dir = fs::path(testing::TempDir()) / "cli_marks_number";
    fs::remove_all(dir);
    fs::create_directories(dir / "n");
    fs::create_directories(dir / "typed");
    for (const char* name : {"a.png", "b.png"})
        ASSERT_TRUE(static_cast<bool>(imaging::SaveFile(testsupport::PatternImage(200, 80, false),
                                                        (dir / name).string(),
                                                        imaging::ImageType::Png, {})));
    // The ASSERT in this lambda returns from the lambda alone; after a failed run the test goes on
    // and reports its comparisons too.
    const auto run = [&](const std::string& text, const char* folder, const char* inputs) {
        const std::string command = "cd '" + dir.string() + "' && '" + RODIVIVAZ_CLI +
                                    "' --quiet --format png --font 'DejaVu Sans 20' --text '" +
                                    text + "' --output " + folder + " " + inputs;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    };
    run("{n}", "n", "a.png b.png");
    // Here b.png is the first and only input, so its own place would be 1; the typed text 2 gives
    // the mark it must have had as second of two.
    run("2", "typed", "b.png");
    const auto bytes = [&](const char* folder, const char* name) {
        return testsupport::ReadBytes((dir / folder / name).string());
    };
    // Both sources were made by the same call and hold the same pixels, so only the marks 1 and 2
    // can make the outputs differ.
    EXPECT_NE(bytes("n", "a.png"), bytes("n", "b.png"));
    EXPECT_EQ(bytes("n", "b.png"), bytes("typed", "b.png"));
}
