// SPDX-License-Identifier: GPL-3.0-or-later
// rodivivaz-cli end to end: the built program run on pictures made in a temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/colour.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/naming_cases.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using imaging::ImageType;

namespace {

// Runs the built program on files made in a folder of the test's own and checks exit codes,
// messages and what was written. The Cli fixture makes that folder with an empty out inside; Write
// and WriteText fill it, Run goes through the shell, waits and returns an Outcome, and Load, Files
// and ReadAll look at the results. Start does not wait, for tests that send a signal to the
// running program. The expected exit codes are 0 for success, 1 when an input failed, 2 for
// refused usage and 128 plus the signal number after a signal.
struct Outcome {
    // Stays -1 when the shell did not end normally, a value none of the tests expects.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Within single quotes the shell leaves everything as it is except the quote itself, so a quote in
// the text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty text becomes '' and still arrives as an argument.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads in binary, so that two results can be compared byte for byte. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A line break at the end adds no empty line: "a\nb\n" gives two lines, and an empty text gives
// none. A carriage return stays part of its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each test works in a folder named after it, such as cli_PrintsHelpAndVersion, so tests do not
// meet in one place. The folder is left behind afterwards, which lets a failure be looked into.
class Cli : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir =
            fs::path(testing::TempDir()) /
            ("cli_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // What an earlier run left must go first, or old outputs could pass for new ones. The
        // folder out is made here because the program refuses an output folder that does not
        // exist.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "out");
    }

    // Runs the program in the test's folder; `env` goes before it (e.g. "env -u DISPLAY");
    // standard input comes from the file `input`.
    Outcome Run(const std::vector<std::string>& args, const std::string& env = "",
                const std::string& input = "/dev/null")
    {
        // The prefix stands after the cd and directly before the program. It can therefore be a
        // wrapper such as timeout, a variable assignment, or a shell command of its own ending in
        // &&, as with ulimit.
        std::string command =
            "cd " + Quote(m_dir.string()) + " && " + env + " " + Quote(RODIVIVAZ_CLI);
        for (const std::string& arg : args)
            command += " " + Quote(arg);
        // Standard input is always redirected; by default it comes from /dev/null, so a program
        // that reads it meets the end at once instead of waiting for a terminal.
        command += " >" + Quote((m_dir / "stdout.txt").string()) + " 2>" +
                   Quote((m_dir / "stderr.txt").string()) + " <" + Quote(input);
        const int status = std::system(command.c_str());
        Outcome outcome;
        // std::system returns a wait status, not an exit code; the code can be taken out only if
        // the shell ended normally.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadAll(m_dir / "stdout.txt");
        outcome.err = ReadAll(m_dir / "stderr.txt");
        // Both capture files lie in the folder the tests list, so they are removed before
        // Files(".") can count them among the results.
        fs::remove(m_dir / "stdout.txt");
        fs::remove(m_dir / "stderr.txt");
        return outcome;
    }

    // Makes the parent folders too, so a name like in/y/z/deep.BMP needs no preparation. The type
    // is given apart from the name, which lets the two disagree. A failed ASSERT leaves only this
    // helper, not the calling test.
    void Write(const std::string& name, uint32_t width, uint32_t height, ImageType type)
    {
        fs::create_directories((m_dir / name).parent_path());
        const imaging::Status s = imaging::SaveFile(testsupport::PatternImage(width, height, false),
                                                    (m_dir / name).string(), type, {});
        ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
    }
    // Writes the text unchanged, line breaks included. Unlike Write it makes no folders, so the
    // parent must already exist.
    void WriteText(const std::string& name, const std::string& text)
    {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }

    imaging::Image Load(const std::string& name)
    {
        imaging::Image image;
        const imaging::Status s =
            imaging::LoadFile((m_dir / name).string(), ImageType::None, {}, image);
        // An ASSERT cannot be used in a function that returns a value. After a failure the caller
        // therefore goes on with whatever image holds.
        EXPECT_TRUE(static_cast<bool>(s)) << name << ": " << s.Message();
        return image;
    }

    // Lists one level only, sub-folders included by name. The order of a directory_iterator is
    // unspecified, so the names are sorted to be compared with a fixed list.
    std::vector<std::string> Files(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir / folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Starts the program in the test's folder without waiting; its output goes to files.
    pid_t Start(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {RODIVIVAZ_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        // posix_spawn wants an array of pointers ended by a null one. They lead into the strings
        // of argv, which must stay unchanged until the call returns.
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 are opened in the child. File actions run in the order they were
        // added, so both files are opened before the change of folder below.
        posix_spawn_file_actions_addopen(&actions, 1, (m_dir / "stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (m_dir / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, m_dir.c_str());
        pid_t pid = -1;
        // No shell stands between, so pid is the program's own and a signal sent to it reaches the
        // program directly. The folder is changed before the program is looked up, so
        // RODIVIVAZ_CLI has to be an absolute path, as it has to be in Run.
        EXPECT_EQ(posix_spawn(&pid, RODIVIVAZ_CLI, &actions, nullptr, pointers.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    fs::path m_dir;
};

// A folder's files, without the test's own output files.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Run removes these two files itself, while those of Start stay in place.
        if (name != "stdout.txt" && name != "stderr.txt")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Cli, StripDropsTheMetadataAndSrgbTheProfile)
{
    // A photograph with EXIF, XMP and a wide-gamut profile.
    imaging::Image photo;
    const std::string source = testsupport::DataPath("metadata/photo-exif.jpg");
    ASSERT_TRUE(imaging::LoadFile(source, ImageType::None, {}, photo));
    // The photograph's own profile is replaced by a wide one, so that the conversion to sRGB
    // further down has colours to change.
    photo.Meta().iccProfile = imaging::MakeRgbProfile(
        {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, 1 / 2.2);
    ASSERT_TRUE(imaging::SaveFile(photo, (m_dir / "p3.png").string(), ImageType::Png, {}));
    // The comparisons start from the file the program reads, not from the picture in memory, so
    // anything the saving itself changed does not count as a difference.
    const imaging::Image original = Load("p3.png");
    // If the source had no EXIF, the check that --strip leaves none would pass without proving
    // anything.
    ASSERT_FALSE(original.Meta().exif.empty());

    Outcome run = Run({"--format", "png", "--output", "out", "--strip", "p3.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    imaging::Image stripped = Load("out/p3.png");
    EXPECT_TRUE(stripped.Meta().exif.empty());  // the GPS position went with it
    EXPECT_TRUE(stripped.Meta().xmp.empty());
    // The profile says how the pixel values are to be read, so --strip has to keep it; the pixels
    // must then be exactly the same.
    EXPECT_EQ(stripped.Meta().iccProfile, original.Meta().iccProfile);
    EXPECT_EQ(testsupport::MaxDifference(stripped, original, false), 0);

    run = Run({"--format", "png", "--output", "out", "--srgb", "p3.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const imaging::Image web = Load("out/p3.png");
    EXPECT_TRUE(web.Meta().iccProfile.empty());
    EXPECT_EQ(web.Meta().exif, original.Meta().exif);
    imaging::Image expected;
    // ConvertToSrgb works in place, and the unconverted original is still needed for the last
    // comparison, hence the clone.
    ASSERT_TRUE(original.Clone(expected));
    imaging::ConvertToSrgb(expected);
    EXPECT_EQ(testsupport::MaxDifference(web, expected, false), 0);
    // The counterpart of the check above: the values must really have moved, which a program that
    // merely dropped the profile would not achieve.
    EXPECT_GT(testsupport::MaxDifference(web, original, false), 5);

    // Personal data only: the position and the names go, the date and the camera stay.
    run = Run({"--format", "jpg", "--output", "out", "--metadata", "personal", "p3.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Five tags are asked for, and exiftool prints a line only for those present. Two lines
    // therefore mean that latitude, longitude and artist are gone.
    const std::string tags = testsupport::CommandOutput(
        "exiftool -s -s -s -n -GPSLatitude -GPSLongitude -Artist -Model -DateTimeOriginal " +
        (m_dir / "out" / "p3.jpg").string());
    const std::string before = testsupport::CommandOutput(
        "exiftool -s -s -s -n -GPSLatitude -Model -DateTimeOriginal " + source);
    EXPECT_NE(before.find('.'), std::string::npos) << before;  // the source has a position
    EXPECT_EQ(Lines(tags).size(), 2u) << tags;                 // model and date only
    // The date was asked for last, so the last line of the source's answer is the date; it must
    // come back unchanged.
    EXPECT_NE(tags.find(Lines(before).back()), std::string::npos) << tags;
    EXPECT_EQ(Run({"--metadata", "some", "p3.png"}).exitCode, 2);
}

}  // namespace

// One input that cannot be read costs the exit code 1 and one line on standard error, while the
// other four are still converted.
TEST_F(Cli, ConvertsAMixedBatchAndNamesEachFailureOnce)
{
    Write("a.png", 20, 10, ImageType::Png);
    Write("b.bmp", 8, 8, ImageType::Bmp);
    WriteText("c.jpg", "this is not a picture");
    // The name says JPEG but the content is plain text, so the failure can be seen only by reading
    // the file.
    WriteText("d", "P3\n2 1\n255\n255 0 0 0 0 255\n");  // no extension: read by content
    WriteText("e.pbm", "P1\n3 2\n1 0 1\n0 1 0\n");
    const Outcome run =
        Run({"--output", "out", "--factor", "0.5", "a.png", "b.bmp", "c.jpg", "d", "e.pbm"});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("c.jpg: ", 0), 0u) << lines[0];
    // Longer than the bare prefix: a reason has to follow the name.
    EXPECT_GT(lines[0].size(), std::string("c.jpg: ").size());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"a.jpg", "b.jpg", "d.jpg", "e.jpg"}));
    // Factor 0.5 makes 10 of a.png's 20 columns, 4 of b.bmp's 8 rows and 1 of the 2 columns in d.
    EXPECT_EQ(Load("out/a.jpg").Width(), 10u);
    EXPECT_EQ(Load("out/b.jpg").Height(), 4u);
    EXPECT_EQ(Load("out/d.jpg").Width(), 1u);
}

// Names are given in input order. The first photo keeps its name, the second becomes photo_1 and
// photo.bmp becomes photo_2; photo_1.tga then finds photo_1 taken and becomes photo_1_1.
TEST_F(Cli, GivesFilesOfOneNameTheListsUniqueNames)
{
    Write("one/photo.png", 4, 4, ImageType::Png);
    Write("two/photo.png", 5, 5, ImageType::Png);
    Write("photo.bmp", 6, 6, ImageType::Bmp);
    Write("photo_1.tga", 7, 7, ImageType::Tga);
    const Outcome run = Run({"--format", "png", "--output", "out", "one/photo.png", "two/photo.png",
                             "photo.bmp", "photo_1.tga"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"photo.png", "photo_1.png", "photo_1_1.png",
                                                      "photo_2.png"}));
    // Each source has a width of its own, from 4 to 7, so the width tells which source ended under
    // which name.
    EXPECT_EQ(Load("out/photo.png").Width(), 4u);
    EXPECT_EQ(Load("out/photo_1.png").Width(), 5u);
    EXPECT_EQ(Load("out/photo_2.png").Width(), 6u);
    EXPECT_EQ(Load("out/photo_1_1.png").Width(), 7u);  // its own name was taken by then
}

// Seven pictures of different sizes, each resized and marked, are converted once by one worker and
// once by two. The order in which workers finish must not show in names or bytes.
TEST_F(Cli, WritesTheSameBytesWhateverTheNumberOfJobs)
{
    std::vector<std::string> inputs;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        // Sizes run from 30 by 20 to 48 by 26, so with the aspect kept the pictures do not all
        // take the same height in the 25 by 25 box.
        Write(name, 30 + i * 3, 20 + i, ImageType::Png);
        inputs.push_back(name);
    }
    Write("mark.bmp", 5, 4, ImageType::Bmp);
    fs::create_directories(m_dir / "out2");
    std::vector<std::string> common = {"--size",      "25x25",    "--keep-aspect",
                                       "--image",     "mark.bmp", "--align",
                                       "BottomRight", "--offset", "2,3"};
    common.insert(common.end(), inputs.begin(), inputs.end());

    std::vector<std::string> one = {"--jobs", "1", "--output", "out"};
    one.insert(one.end(), common.begin(), common.end());
    std::vector<std::string> two = {"--jobs", "2", "--output", "out2"};
    two.insert(two.end(), common.begin(), common.end());
    ASSERT_EQ(Run(one).exitCode, 0);
    ASSERT_EQ(Run(two).exitCode, 0);
    // Counted first, because two folders that both lack a file would still compare as equal.
    ASSERT_EQ(Files("out").size(), inputs.size());
    EXPECT_EQ(Files("out"), Files("out2"));
    for (const std::string& name : Files("out")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadAll(m_dir / "out" / name), ReadAll(m_dir / "out2" / name));
    }
}

// Text drawing has to give the same bytes from one worker and from two, and the mark has to be
// where it was asked for.
TEST_F(Cli, DrawsATextWatermarkIdenticallyWithOneOrTwoJobs)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display to draw the text";
    for (int i = 0; i < 3; ++i)
        Write("in" + std::to_string(i) + ".bmp", 120, 60, ImageType::Bmp);
    fs::create_directories(m_dir / "out2");
    // BMP output without resizing keeps the pixels as they are, so a difference from the source
    // further down can only be the text.
    const std::vector<std::string> common = {
        "--format", "bmp",     "--text", "Nadu",    "--font",  "DejaVu Sans 14", "--colour",
        "ff0000",   "--align", "Center", "in0.bmp", "in1.bmp", "in2.bmp"};
    std::vector<std::string> one = {"--jobs", "1", "--output", "out"};
    one.insert(one.end(), common.begin(), common.end());
    std::vector<std::string> two = {"--jobs", "2", "--output", "out2"};
    two.insert(two.end(), common.begin(), common.end());
    const Outcome first = Run(one);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(Run(two).exitCode, 0);
    for (const char* name : {"in0.bmp", "in1.bmp", "in2.bmp"})
        EXPECT_EQ(ReadAll(m_dir / "out" / name), ReadAll(m_dir / "out2" / name)) << name;

    // The text changed some pixels near the middle, and none at the corners.
    const imaging::Image source = Load("in0.bmp");
    const imaging::Image marked = Load("out/in0.bmp");
    // Each comparison adds 0 or 1, so this counts the pixels the text changed out of 7200. The
    // limit of 20 asks for visible letters without fixing their exact shape.
    int changed = 0;
    for (uint32_t y = 0; y < 60; ++y)
        for (uint32_t x = 0; x < 120; ++x)
            changed += !(source.GetPixel(x, y) == marked.GetPixel(x, y));
    EXPECT_GT(changed, 20);
    EXPECT_EQ(source.GetPixel(0, 0), marked.GetPixel(0, 0));
    EXPECT_EQ(source.GetPixel(119, 59), marked.GetPixel(119, 59));
}

TEST_F(Cli, DrawsTheSameTextWithoutADisplay)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display to compare with";
    Write("a.bmp", 150, 80, ImageType::Bmp);
    fs::create_directories(m_dir / "out2");
    // An empty list leaves the choice of font to the program; the second entry names family,
    // weight and size. Both must come out the same with and without a display.
    for (const std::vector<std::string>& font :
         {std::vector<std::string>{}, std::vector<std::string>{"--font", "DejaVu Serif Bold 20"}}) {
        SCOPED_TRACE(font.empty() ? "default font" : font[1]);
        std::vector<std::string> args = {"--format", "bmp",         "--text",   "Nadu 2.1",
                                         "--align",  "BottomRight", "--offset", "4,4"};
        args.insert(args.end(), font.begin(), font.end());
        args.push_back("a.bmp");
        std::vector<std::string> withDisplay = {"--output", "out"};
        withDisplay.insert(withDisplay.end(), args.begin(), args.end());
        std::vector<std::string> without = {"--output", "out2"};
        without.insert(without.end(), args.begin(), args.end());
        ASSERT_EQ(Run(withDisplay).exitCode, 0);
        // Both variables are taken out of the environment, since either one could lead the program
        // to a display.
        const Outcome headless = Run(without, "env -u DISPLAY -u WAYLAND_DISPLAY");
        ASSERT_EQ(headless.exitCode, 0) << headless.err;
        EXPECT_EQ(headless.err, "");
        // Shows that text was drawn at all; two outputs without any mark would also be equal to
        // each other.
        EXPECT_NE(ReadAll(m_dir / "out" / "a.bmp"), ReadAll(m_dir / "a.bmp"));
        EXPECT_EQ(ReadAll(m_dir / "out" / "a.bmp"), ReadAll(m_dir / "out2" / "a.bmp"));
    }
}

TEST_F(Cli, DrawsTheTextWithoutTheWindowToolkitOrADisplay)
{
    Write("a.bmp", 40, 20, ImageType::Bmp);
    // A display that cannot be opened does not matter: the text is drawn without one.
    const Outcome run = Run({"--output", "out", "--format", "bmp", "--text", "Nadu", "a.bmp"},
                            "env -u WAYLAND_DISPLAY DISPLAY=:4077");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The text must have changed the picture: exit code 0 alone would also fit a run that left the
    // mark out.
    EXPECT_NE(ReadAll(m_dir / "out" / "a.bmp"), ReadAll(m_dir / "a.bmp"));

    // Nor is the window toolkit loaded at all.
    FILE* pipe = popen((std::string("ldd ") + RODIVIVAZ_CLI).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char line[512];
    // A line longer than the buffer arrives in several pieces, which are joined again here, so a
    // library name cannot be missed by being split.
    while (fgets(line, sizeof line, pipe))
        libraries += line;
    pclose(pipe);
    // Finding a library that must be there shows that ldd gave a real answer; without this the two
    // checks for absent names would pass on empty output.
    EXPECT_NE(libraries.find("libjpeg"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libgtk"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libwx_"), std::string::npos) << libraries;
}

TEST_F(Cli, ReportsEachFileWhenTheOutputFolderCannotBeWritten)
{
    Write("a.bmp", 8, 8, ImageType::Bmp);
    Write("b.bmp", 8, 8, ImageType::Bmp);
    // Root writes into any folder whatever its mode; /proc refuses new files even to root.
    std::string folder = "/proc";
    if (::geteuid() != 0) {
        fs::create_directories(m_dir / "locked");
        // Read and execute let the owner list and enter the folder but not create files in it.
        fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        folder = (m_dir / "locked").string();
    }
    const Outcome run = Run({"--output", folder, "a.bmp", "b.bmp"});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = Lines(run.err);
    // One line for each input, in input order, though both fail for the same cause.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("a.bmp: jpg: cannot create a file in", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("b.bmp: ", 0), 0u) << lines[1];
    // The mode is given back, and the folder must be empty: the failed attempts may leave no
    // partial file. In /proc there is nothing of the test's to check.
    if (folder != "/proc") {
        fs::permissions(m_dir / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(m_dir / "locked"));
    }
}

// Input and output are the same path, so the source has to be read in full before its file is
// replaced. The half-sized result, 20 by 15 from 40 by 30, shows that the replacement took place.
TEST_F(Cli, ConvertsAFileInPlace)
{
    Write("photo.png", 40, 30, ImageType::Png);
    const Outcome run = Run({"--format", "png", "--output", ".", "--factor", "0.5", "photo.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const imaging::Image result = Load("photo.png");
    EXPECT_EQ(result.Width(), 20u);
    EXPECT_EQ(result.Height(), 15u);
    EXPECT_EQ(Files("."), (std::vector<std::string>{"out", "photo.png"}));  // no temporary left
}

// A refusal stops the whole run: exit code 2, the expected message, a pointer to --help and no
// output, even though a.bmp could have been converted.
TEST_F(Cli, RefusesBadUsageWithTheWindowsMessagesAndWritesNothing)
{
    Write("a.bmp", 8, 8, ImageType::Bmp);
    // The messages are fragments looked for anywhere in standard error. The bare --bogus has no
    // FILE either, yet the unknown option is what gets reported; -dash.png is read as an option
    // because of its first character.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--factor", "20", "a.bmp"}, "Invalid Size factor!"},
        {{"--factor", "", "a.bmp"}, "Invalid Size factor!"},
        {{"--size", "0x5", "a.bmp"}, "Invalid Pixel width or height!"},
        {{"--size", "640", "a.bmp"}, "Invalid Pixel width or height!"},
        {{"--format", "heic", "a.bmp"}, "unknown format 'heic'"},
        {{"--format", "jpeg", "a.bmp"}, "unknown format 'jpeg'"},
        {{"--output", "missing", "a.bmp"}, "output folder 'missing' does not exist"},
        {{"--output", "a.bmp", "a.bmp"}, "output folder 'a.bmp' is not a folder"},
        {{"--align", "Middle", "a.bmp"}, "unknown alignment"},
        {{"--jobs", "0", "a.bmp"}, "--jobs"},
        {{"--colour", "red", "--text", "x", "a.bmp"}, "colour 'red'"},
        {{"--factor", "2", "--size", "4x4", "a.bmp"}, "not both"},
        {{"--keep-aspect", "a.bmp"}, "--keep-aspect"},
        {{"--bogus", "a.bmp"}, "unknown option --bogus"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"-dash.png"},
         "unknown option -dash.png (a FILE whose name starts with '-' goes after "
         "'--', or as ./-dash.png)"},
        {{"--image", "missing.png", "a.bmp"},
         "the watermark image cannot be used, so nothing was converted: image: cannot open "
         "'missing.png': No such file or directory"},
        {{"--output"}, "needs a value"},
        {{"--output", "out"}, "no FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos);
    }
    // Checked once after all the cases: a file written by any of them would still be here.
    EXPECT_EQ(Files("."), (std::vector<std::string>{"a.bmp", "out"}));
    EXPECT_TRUE(Files("out").empty());
}

// Every word of the format registry writes a file named by it in the format it names.
TEST_F(Cli, WritesEachOutputWordAsTheFormatItNames)
{
    Write("a.bmp", 12, 9, ImageType::Bmp);
    // The words come from the registry itself, so a format added there is tested without a change
    // here.
    for (std::string_view view : imaging::OutputFormatWords()) {
        const std::string word(view);
        SCOPED_TRACE(word);
        const Outcome run = Run({"--format", word, "--output", "out", "a.bmp"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<uint8_t> bytes =
            testsupport::ReadBytes((m_dir / "out" / ("a." + word)).string());
        // DetectType looks at the bytes, not at the name, so a file with the right extension but
        // another format inside is caught.
        EXPECT_EQ(imaging::DetectType(bytes.data(), bytes.size()),
                  imaging::FindOutputFormat(word)->type);
        EXPECT_EQ(Load("out/a." + word).Width(), 12u);
    }
}

// Spaces around a number and letters after it are accepted: " 1.5x" counts as 1.5 and turns 10
// pixels into 15, and " 640 x3 " counts as 640 by 3. An empty size is still refused.
TEST_F(Cli, AcceptsTheWindowsLenientNumbers)
{
    Write("a.bmp", 10, 10, ImageType::Bmp);
    // The form with = gives the option an empty value; a.bmp stays the FILE and is not taken for
    // the size.
    const Outcome run = Run({"--output", "out", "--size=", "a.bmp"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Invalid Pixel width or height!"), std::string::npos);
    EXPECT_EQ(Run({"--output", "out", "--factor", " 1.5x", "--format=bmp", "a.bmp"}).exitCode, 0);
    EXPECT_EQ(Load("out/a.bmp").Width(), 15u);
    EXPECT_EQ(Run({"--output", "out", "--size", " 640 x3 ", "--format", "bmp", "a.bmp"}).exitCode,
              0);
    const imaging::Image stretched = Load("out/a.bmp");
    // Without --keep-aspect both numbers are taken as they are, so a square of 10 by 10 is
    // stretched to 640 by 3.
    EXPECT_EQ(stretched.Width(), 640u);
    EXPECT_EQ(stretched.Height(), 3u);
}

// Both options answer on standard output and end with 0, although no FILE is given.
TEST_F(Cli, PrintsHelpAndVersion)
{
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: rodivivaz-cli [options] FILE...", 0), 0u);
    EXPECT_NE(help.out.find("--jobs N"), std::string::npos);
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("rodivivaz-cli ", 0), 0u);
}

// a.jpg, a.png and a.bmp converted to png beside them, in every order and with one or three
// workers: a.png is converted in place, the other two get numbered names, and no picture is
// lost (each source has a width of its own).
TEST_F(Cli, NeverReplacesAnotherFileOfTheRun)
{
    const struct {
        const char* name;
        ImageType type;
        uint32_t width;
    } sources[] = {{"a.jpg", ImageType::Jpeg, 10},
                   {"a.png", ImageType::Png, 20},
                   {"a.bmp", ImageType::Bmp, 30}};
    // next_permutation reaches every order only when it starts from the sorted one. Six orders
    // with two job counts make twelve runs.
    std::vector<int> order = {0, 1, 2};
    do {
        for (const char* jobs : {"1", "3"}) {
            std::vector<std::string> args = {"--format", "png", "--jobs", jobs, "--output", "."};
            for (int i : order) {
                // The sources are written anew for each run, because converting in place replaces
                // a.png.
                Write(sources[i].name, sources[i].width, 4, sources[i].type);
                args.push_back(sources[i].name);
            }
            // The first six arguments are options and their values, so 6, 7 and 8 are the sources
            // in the order of this run.
            SCOPED_TRACE(args[6] + " " + args[7] + " " + args[8] + " --jobs " + jobs);
            const Outcome run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(FilesIn(m_dir), (std::vector<std::string>{"a.bmp", "a.jpg", "a.png",
                                                                "a_1.png", "a_2.png", "out"}));
            EXPECT_EQ(Load("a.png").Width(), 20u);
            // Which of the two gets a_1 depends on the input order, so only the pair is checked:
            // one must be 10 wide, from a.jpg, and the other 30, from a.bmp.
            const uint32_t first = Load("a_1.png").Width(), second = Load("a_2.png").Width();
            EXPECT_EQ(std::min(first, second), 10u);
            EXPECT_EQ(std::max(first, second), 30u);
            // Outputs left here could stand in for ones the next run failed to write.
            for (const char* name : {"a.png", "a_1.png", "a_2.png"})
                fs::remove(m_dir / name);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// Each of them would block a plain open for ever (the pipe has no writer) or never end; the
// test's time limit and `timeout` catch a hang.
TEST_F(Cli, RefusesPipesDevicesAndFoldersAsFilesAndAsTheWatermark)
{
    Write("a.bmp", 8, 8, ImageType::Bmp);
    ASSERT_EQ(::mkfifo((m_dir / "pipe.png").c_str(), 0600), 0);
    fs::create_directories(m_dir / "folder.png");
    const struct {
        const char* path;
        const char* kind;
    } cases[] = {
        {"pipe.png", "a named pipe"}, {"/dev/zero", "a device"}, {"folder.png", "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // If the program hangs, timeout kills it after 60 seconds, and the exit code is then not
        // the expected 1.
        const Outcome asFile =
            Run({"--jobs", "2", "--output", "out", c.path, "a.bmp"}, "timeout -s KILL 60");
        EXPECT_EQ(asFile.exitCode, 1);
        EXPECT_EQ(asFile.err, std::string(c.path) + ": image: '" + c.path + "' is " + c.kind +
                                  ", not a regular file\n");
        // The refused input must not hold back a.bmp, which the same run still converts.
        EXPECT_EQ(Files("out"), std::vector<std::string>{"a.jpg"});
        // Cleared so that the check for an empty folder after the watermark run below means
        // something.
        fs::remove(m_dir / "out" / "a.jpg");

        const Outcome asImage =
            Run({"--output", "out", "--image", c.path, "a.bmp"}, "timeout -s KILL 60");
        // A bad input fails alone with 1, but a bad watermark concerns every picture, so the run
        // is refused with 2 before anything is written.
        EXPECT_EQ(asImage.exitCode, 2);
        EXPECT_NE(asImage.err.find(std::string("' is ") + c.kind), std::string::npos)
            << asImage.err;
        EXPECT_TRUE(Files("out").empty());
    }
}

TEST_F(Cli, KeepsEveryFailureOnOneLine)
{
    // A line break is a legal character in a file name here. Printed as it is, it would split one
    // message into two lines.
    WriteText("bad\nname.png", "not a picture");
    WriteText("tab\tname.png", "not a picture");
    const Outcome run = Run({"--output", "out", "bad\nname.png", "tab\tname.png"});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    // The expected text holds a backslash and the letter n, not a line break; the tab in the other
    // name is shown the same way.
    EXPECT_EQ(lines[0].rfind("bad\\nname.png: image: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("tab\\tname.png: image: ", 0), 0u) << lines[1];

#ifndef RODIVIVAZ_SANITIZED
    // A damaged JPEG XL file: libjxl's own traces are not among our lines.
    std::string cut = ReadAll(testsupport::DataPath("modern/jxl-lossless-rgb.jxl"));
    // Half the file keeps its beginning, so it is still recognised as JPEG XL, as the jxl in the
    // message shows, and fails only in decoding.
    cut.resize(cut.size() / 2);
    WriteText("cut.jxl", cut);
    const Outcome damaged = Run({"--output", "out", "cut.jxl"});
    EXPECT_EQ(damaged.exitCode, 1);
    ASSERT_EQ(Lines(damaged.err).size(), 1u) << damaged.err;
    EXPECT_EQ(damaged.err.rfind("cut.jxl: jxl: ", 0), 0u) << damaged.err;
#endif
}

// The new file cannot be finished, so the old one has to survive whole. This works only if the
// output is written under another name first and takes the final name when complete.
TEST_F(Cli, KeepsTheOldFileWhenAFileSizeLimitIsReached)
{
    Write("a.bmp", 200, 200, ImageType::Bmp);
    WriteText("out/a.bmp", "the old file");
    // The limit is at most 20 KiB, as shells count it in blocks of 512 or 1024 bytes. The picture
    // has 40000 pixels and passes that even at one byte each.
    const Outcome run = Run({"--format", "bmp", "--output", "out", "a.bmp"}, "ulimit -f 20 &&");
    EXPECT_EQ(run.exitCode, 1);
    // Going over the limit raises SIGXFSZ, which by default ends a process. Exit code 1 with the
    // system's error text shows that the program lived on to report the failed write.
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(m_dir / "out" / "a.bmp"), "the old file");
    // Only the old file is there, so the unfinished temporary one was removed.
    EXPECT_EQ(Files("out"), std::vector<std::string>{"a.bmp"});
}

// The user nobody may write into the folder but not the read-only file: it stays as it was,
// mode included. (The tests run as root, who may write anything.)
TEST_F(Cli, LeavesATargetTheUserCannotWriteAsItWas)
{
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    Write("a.bmp", 8, 8, ImageType::Bmp);
    WriteText("out/a.jpg", "read-only contents");
    // The folder is opened to everyone, which leaves the mode of a.jpg as the only obstacle.
    // Renaming another file over it would need permission on the folder alone, so the refusal has
    // to come from looking at the file itself.
    fs::permissions(m_dir / "out", fs::perms::all);
    fs::permissions(m_dir / "out" / "a.jpg",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // setpriv changes the user for the program only. The capture files are opened by the shell
    // beforehand, as the user who runs the tests.
    const Outcome run =
        Run({"--output", "out", "a.bmp"}, "setpriv --reuid=nobody --regid=nogroup --clear-groups");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "a.bmp: jpg: cannot replace 'out/a.jpg': Permission denied\n");
    EXPECT_EQ(ReadAll(m_dir / "out" / "a.jpg"), "read-only contents");
    // A file that had been replaced and then put back could have the same text but another mode.
    EXPECT_EQ(fs::status(m_dir / "out" / "a.jpg").permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Files("out"), std::vector<std::string>{"a.jpg"});
}

// SIGINT or SIGTERM while the outputs are being written: the program stops its workers, removes
// its temporary files and exits with 128 + the signal; the files it was replacing stay whole.
TEST_F(Cli, StopsCleanlyOnSigintAndSigtermMidWrite)
{
    // Nine million pixels each, so that writing takes long enough for the signal to arrive in the
    // middle of it.
    Write("big1.bmp", 3000, 3000, ImageType::Bmp);
    Write("big2.bmp", 3000, 3000, ImageType::Bmp);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        // Contents that are no picture make it plain afterwards whether the old files were
        // touched. They are written again for the second signal.
        WriteText("out/big1.png", "old one");
        WriteText("out/big2.png", "old two");
        // Waits for the first temporary file instead of guessing a time.
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch has to stand before the program starts, or the creation of the first file
        // could be missed and the read below would wait for nothing.
        ASSERT_GE(inotify_add_watch(watch, (m_dir / "out").c_str(), IN_CREATE), 0);
        const pid_t pid =
            Start({"--format", "png", "--jobs", "2", "--output", "out", "big1.bmp", "big2.bmp"});
        ASSERT_GT(pid, 0);
        bool created = false;
        // The bytes are read as inotify_event records, so the buffer needs their alignment.
        alignas(inotify_event) char events[4096];
        while (!created) {
            const ssize_t n = read(watch, events, sizeof events);
            ASSERT_GT(n, 0);
            // One read can return several events of different length: a fixed head followed by len
            // bytes of name. Stepping by the head alone would land inside a name.
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // The temporary files have names beginning with a dot, and such a name is the sign
                // that writing has begun. An event without a name has len 0 and is passed over.
                created = created || (event->len > 0 && event->name[0] == '.');
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The program has to end by its own exit; death by the signal would mean that its clean-up
        // did not run.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(ReadAll(m_dir / "out" / "big1.png"), "old one");
        EXPECT_EQ(ReadAll(m_dir / "out" / "big2.png"), "old two");
        EXPECT_EQ(Files("out"), (std::vector<std::string>{"big1.png", "big2.png"}));
    }
}

// Batch conveniences: a folder's whole tree with its sub-folders mirrored, and paths read
// from a list (here standard input), which the tree's names never make meet.
TEST_F(Cli, RecursiveMirrorsTheTreeAndFilesFromReadsAList)
{
    Write("in/a.png", 8, 6, ImageType::Png);
    Write("in/x/photo.jpg", 8, 6, ImageType::Jpeg);
    Write("in/y/photo.jpg", 8, 6, ImageType::Jpeg);
    // The extension in capitals has to be recognised as a picture too.
    Write("in/y/z/deep.BMP", 8, 6, ImageType::Bmp);
    WriteText("in/y/notes.txt", "not a picture");
    Outcome run = Run({"--recursive", "--format", "png", "--output", "out", "in"});
    // The text file in the tree is passed over without an error, since the walk looks for pictures
    // only; named directly, such a file would fail.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"a.png", "x", "y"}));
    EXPECT_EQ(Files("out/x"), std::vector<std::string>{"photo.png"});
    EXPECT_EQ(Files("out/y"), (std::vector<std::string>{"photo.png", "z"}));
    EXPECT_EQ(Files("out/y/z"), std::vector<std::string>{"deep.png"});
    EXPECT_EQ(Load("out/y/z/deep.png").Width(), 8u);
    // Without --recursive a folder is no picture.
    run = Run({"--format", "png", "--output", "out", "in"});
    // The folder is now an ordinary input that cannot be read as a picture, which fails that input
    // and not the usage.
    EXPECT_EQ(run.exitCode, 1);

    fs::create_directories(m_dir / "list");
    // The list holds an empty line and one Windows line ending; neither may become part of a path
    // or an input of its own.
    WriteText("files.txt", "in/a.png\n\nin/y/photo.jpg\r\n");
    // The dash stands for standard input, which Run connects to files.txt. The paths of the list
    // come in addition to the one given as an argument.
    run = Run({"--format", "bmp", "--output", "list", "in/x/photo.jpg", "--files-from", "-"}, "",
              (m_dir / "files.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Paths given one by one are not mirrored, so the two photo.jpg meet in one folder and the
    // second is numbered.
    EXPECT_EQ(Files("list"), (std::vector<std::string>{"a.bmp", "photo.bmp", "photo_1.bmp"}));
    run = Run({"--output", "list", "--files-from", "missing.txt"});
    // A list that cannot be read is a fault of the command line, hence 2 and not 1.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot read the file list 'missing.txt'"), std::string::npos)
        << run.err;
}

// An output that exists before the run: replaced (always), left byte-identical with a notice
// (never), or kept beside a numbered new one (rename); and the report, written even when the
// run fails, says what became of each file.
TEST_F(Cli, OverwritePoliciesAndTheReport)
{
    Write("a.png", 8, 6, ImageType::Png);
    Write("b.png", 8, 6, ImageType::Png);
    WriteText("broken.png", "not a picture");
    WriteText("out/a.bmp", "old a");
    Outcome run = Run({"--format", "bmp", "--output", "out", "--overwrite", "never", "--report",
                       "report.tsv", "a.png", "broken.png", "b.png"});
    // The 1 comes from broken.png. A skipped file is no failure: a run with nothing but skips ends
    // with 0.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadAll(m_dir / "out" / "a.bmp"), "old a");
    const std::vector<std::string> errors = Lines(run.err);
    ASSERT_EQ(errors.size(), 2u) << run.err;
    EXPECT_EQ(errors[0], "a.png: skipped: 'out/a.bmp' exists");
    EXPECT_EQ(errors[1].rfind("broken.png: ", 0), 0u) << errors[1];
    // Splits a report line at its tabs. An empty field in the middle is kept, while one after the
    // last tab would be lost, because getline finds nothing more to read there.
    const auto fields = [](const std::string& line) {
        std::vector<std::string> parts;
        std::istringstream in(line);
        for (std::string part; std::getline(in, part, '\t');)
            parts.push_back(part);
        return parts;
    };
    const std::vector<std::string> report = Lines(ReadAll(m_dir / "report.tsv"));
    // One line for each input in input order, whether it was skipped, failed or converted.
    ASSERT_EQ(report.size(), 3u);
    // The fields are the source, what became of it, the reason, the output and a number.
    EXPECT_EQ(fields(report[0]), (std::vector<std::string>{"a.png", "skipped", "'out/a.bmp' exists",
                                                           "out/a.bmp", "0"}));
    ASSERT_EQ(fields(report[1]).size(), 5u);
    EXPECT_EQ(fields(report[1])[1], "failed");
    EXPECT_EQ("broken.png: " + fields(report[1])[2], errors[1]);  // the reason, as on stderr
    ASSERT_EQ(fields(report[2]).size(), 5u);
    EXPECT_EQ(fields(report[2])[1], "converted");
    EXPECT_EQ(fields(report[2])[3], "out/b.bmp");

    run = Run({"--format", "bmp", "--output", "out", "--overwrite", "rename", "a.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(m_dir / "out" / "a.bmp"), "old a");
    // The old a.bmp still holds its text, so the new picture went to the first free number beside
    // it.
    EXPECT_EQ(Load("out/a_1.bmp").Width(), 8u);
    run = Run({"--format", "bmp", "--output", "out", "--overwrite", "always", "a.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The old text could not be loaded as a picture, so a width of 8 shows that it was replaced.
    EXPECT_EQ(Load("out/a.bmp").Width(), 8u);
    EXPECT_EQ(Run({"--overwrite", "sometimes", "a.png"}).exitCode, 2);
}

// --shrink-only leaves a picture smaller than the target as it is and still shrinks a larger
// one; --keep-dates gives each output its source's modification time.
TEST_F(Cli, ShrinkOnlyAndKeepDates)
{
    Write("small.png", 40, 30, ImageType::Png);
    Write("large.png", 200, 100, ImageType::Png);
    // The first entry is the access time and the second the modification time; utimensat takes
    // them in this order.
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / "small.png").c_str(), times, 0), 0);
    Outcome run = Run({"--format", "png", "--output", "out", "--size", "80x60", "--keep-aspect",
                       "--shrink-only", "--keep-dates", "small.png", "large.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const imaging::Image small = Load("out/small.png");
    // 40 by 30 already fits into 80 by 60 and stays. The larger picture takes the smaller of the
    // factors 80/200 and 60/100, which is 0.4, and becomes 80 by 40.
    EXPECT_EQ(small.Width(), 40u);
    EXPECT_EQ(small.Height(), 30u);
    const imaging::Image large = Load("out/large.png");
    EXPECT_EQ(large.Width(), 80u);
    EXPECT_EQ(large.Height(), 40u);
    struct stat st {};
    ASSERT_EQ(stat((m_dir / "out" / "small.png").c_str(), &st), 0);
    // Only whole seconds are compared; the source's time was set without a fraction.
    EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
    // Without it a small picture is enlarged as before.
    run = Run({"--format", "png", "--output", "out", "--factor", "2", "small.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Load("out/small.png").Width(), 80u);
}

// Faults that lost files or kept a run from ending: the report written over a picture of the
// run, the output folder inside the walked folder read back as sources, an unreadable
// sub-folder passed over in silence.
TEST_F(Cli, TheReportNeverReplacesAPictureAndTheWalkSkipsWhatItCannotUse)
{
    Write("v.png", 8, 6, ImageType::Png);
    // The bytes are kept, so that after each refusal the input can be shown to be unchanged and
    // not merely present.
    const std::string picture = ReadAll(m_dir / "v.png");
    Write("out/v.jpg", 4, 4, ImageType::Jpeg);
    // The second case reaches v.png by a detour, so comparing the paths as text would not be
    // enough. In the last one w.bmp does not exist, yet the name its output would take is
    // protected all the same.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--report", "v.png", "v.png"}, "would replace the input 'v.png'"},
        {{"--report", "./out/../v.png", "v.png"}, "would replace the input 'v.png'"},
        {{"--output", "out", "--report", "out/v.jpg", "v.png"}, "would replace the output"},
        {{"--output", "out", "--report", "out/w.jpg", "v.png", "w.bmp"},
         "would replace the output"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        const Outcome run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(m_dir / "v.png"), picture);
        // The existing output is 4 wide while a fresh conversion of v.png would be 8, so this also
        // shows that nothing was converted.
        EXPECT_EQ(Load("out/v.jpg").Width(), 4u);
    }

    // Three runs into a folder inside the tree read none of their own outputs.
    Write("in/a.png", 8, 6, ImageType::Png);
    fs::create_directories(m_dir / "in" / "conv");
    // The second and third runs find the a.jpg of the first inside the tree. Reading it as a
    // source would add files to the folder.
    for (int i = 0; i < 3; ++i) {
        const Outcome run = Run({"--recursive", "--output", "in/conv", "in"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_EQ(Files("in/conv"), std::vector<std::string>{"a.jpg"});

    // Root can read a folder whatever its mode, so the check makes sense only for other users.
    if (geteuid() != 0) {
        fs::create_directories(m_dir / "in" / "locked");
        fs::permissions(m_dir / "in" / "locked", fs::perms::none);
        const Outcome run = Run({"--recursive", "--output", "out", "in"});
        // The mode is given back before the checks, so that the folder can be listed and cleared
        // by the next run of this test whatever they find.
        fs::permissions(m_dir / "in" / "locked", fs::perms::owner_all);
        // The other pictures of the tree may convert, but a folder left out must show in the exit
        // code and by name.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("in/locked: cannot read the folder"), std::string::npos) << run.err;
    }
}

// A signal while a long list is still being read ends the program at once.
TEST_F(Cli, ASignalBeforeTheRunEndsTheProgramAtOnce)
{
    Write("a.png", 4, 4, ImageType::Png);
    const fs::path fifo = m_dir / "list.fifo";
    // A pipe as the list lets the test decide how long the program has to keep reading.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = Start({"--output", "out", "--files-from", fifo.string()});
    ASSERT_GT(pid, 0);
    // Opening the writing end waits for the program to open the list: it is reading it then.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += "a.png\n";
    // The 6000 bytes fit into a pipe's buffer on Linux, so this write does not wait for the
    // program to read them.
    ASSERT_EQ(write(writer, lines.data(), lines.size()), ssize_t(lines.size()));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Closed only after the program has ended. Closing earlier would end the list and let the
    // conversion begin, and the signal would then no longer arrive during the reading.
    close(writer);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_NE(ReadAll(m_dir / "stderr.txt").find("stopped by SIGTERM"), std::string::npos);
    // No picture was written, although a thousand valid paths had been handed over.
    EXPECT_TRUE(Files("out").empty());
}

// The command line plans the outputs the window's list plans for the same sources.
TEST_F(Cli, NamesTheOutputsAsTheWindowDoes)
{
    for (const testsupport::NamingCase& c : testsupport::NamingCases()) {
        SCOPED_TRACE(c.what);
        // Files of the case before would otherwise remain among the outputs of this one.
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        // The report is asked for because it gives the outputs in the order of the sources, which
        // a folder listing cannot do.
        std::vector<std::string> args = {"--format", c.format,   "--output",
                                         "out",      "--report", "report.tsv"};
        for (const std::string& source : c.sources) {
            Write(source, 6, 4, ImageType::Png);
            args.push_back(source);
        }
        const Outcome run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> outputs;
        std::istringstream report(ReadAll(m_dir / "report.tsv"));
        for (std::string line; std::getline(report, line);) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            // The output path is the fourth field; without this check a short line would be read
            // past its end.
            ASSERT_GE(fields.size(), 4u);
            // The case lists bare names, so the folder out is cut off.
            outputs.push_back(fs::path(fields[3]).filename().string());
        }
        EXPECT_EQ(outputs, c.outputs);
    }
}

// Names from a template: fields known at once and fields of the made picture, collisions
// numbered in input order, existing files skipped, refusals before anything is written.
TEST_F(Cli, NamesOutputsFromATemplate)
{
    Write("a.png", 40, 30, ImageType::Png);
    Write("b.png", 20, 10, ImageType::Png);
    Write("c.png", 40, 30, ImageType::Png);
    Outcome run =
        Run({"--format", "bmp", "--output", "out", "--name", "{n:2}-{name}", "a.png", "b.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // {n:2} writes the place in the run with at least two digits, so 1 becomes 01.
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"01-a.bmp", "02-b.bmp"}));

    run = Run({"--format", "png", "--output", "out", "--factor", "0.5", "--name",
               "{width}x{height}", "--report", "report.tsv", "a.png", "b.png", "c.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // At factor 0.5 the sources a and c both become 20 by 15 and would share a name; c comes later
    // and gets the number. The two BMP files of the run before are still there.
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"01-a.bmp", "02-b.bmp", "10x5.png",
                                                      "20x15.png", "20x15_1.png"}));
    EXPECT_NE(ReadAll(m_dir / "report.tsv").find("out/20x15_1.png"), std::string::npos);

    // Made again with --overwrite never: every name exists, so every input is skipped.
    run = Run({"--format", "png", "--output", "out", "--factor", "0.5", "--name",
               "{width}x{height}", "--overwrite", "never", "a.png", "b.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // One notice for each of the two inputs. The size has to be worked out before the name is
    // known, so the skip cannot be decided from the source's name alone.
    EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
    EXPECT_NE(run.err.find("a.png: skipped: 'out/20x15.png' exists"), std::string::npos) << run.err;

    // An unknown field, a path that leads out of the output folder, and a name that is itself the
    // parent folder.
    for (const char* bad : {"{nope}", "../{name}", ".."}) {
        SCOPED_TRACE(bad);
        run = Run({"--output", "out", "--name", bad, "a.png"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("name template '"), std::string::npos) << run.err;
    }
    // The five files of the earlier runs and nothing new.
    EXPECT_EQ(Files("out").size(), 5u);
}

// The size modes from the command line, one a run, and what they refuse.
TEST_F(Cli, ResizesTheWayPeopleSayIt)
{
    Write("w.png", 400, 200, ImageType::Png);
    // The source is 400 by 200. Modes with one length keep its shape, so --long 100 and --short 50
    // both give 100 by 50; --fill and --pad give exactly the box. 0.01 megapixels are 10000 of the
    // 80000 pixels, a factor of about 0.354, and 141.4 by 70.7 is cut to 141 by 70. With
    // --shrink-only the larger target 800 changes nothing.
    const struct {
        std::vector<std::string> size;
        uint32_t width, height;
    } cases[] = {
        {{"--long", "100"}, 100, 50},
        {{"--short", "50"}, 100, 50},
        {{"--width", "80"}, 80, 40},
        {{"--height", "40"}, 80, 40},
        {{"--fit", "100x100"}, 100, 50},
        {{"--fill", "100x100", "--crop", "left"}, 100, 100},
        {{"--pad", "100x100", "--background", "#ff000080"}, 100, 100},
        {{"--megapixels", "0.01"}, 141, 70},
        {{"--long", "800", "--shrink-only"}, 400, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size[0]);
        // The output has the same name in each case, so an old one could hide a run that wrote
        // nothing.
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        std::vector<std::string> args = {"--format", "png", "--output", "out"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        args.push_back("w.png");
        const Outcome run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const imaging::Image out = Load("out/w.png");
        EXPECT_EQ(out.Width(), c.width);
        EXPECT_EQ(out.Height(), c.height);
    }
    // Here the values are zero, negative or unknown, two sizes are given at once, or --crop stands
    // without the mode it belongs to.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--fill", "0x100"}, "--fill takes WxH"},
        {{"--long", "-5"}, "--long takes a whole number of pixels"},
        {{"--megapixels", "0"}, "--megapixels takes a number above 0"},
        {{"--pad", "9x9", "--background", "nocolour"}, "colour 'nocolour' is not"},
        {{"--fill", "9x9", "--crop", "diagonal"}, "unknown crop 'diagonal'"},
        {{"--long", "5", "--fit", "3x3"}, "give one size, not both --long and --fit"},
        {{"--factor", "0.5", "--width", "3"}, "give one size, not both --factor and --width"},
        {{"--crop", "top", "--long", "3"}, "--crop goes with --fill"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.push_back("w.png");
        const Outcome run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Quality and encoder options reach the files another reader opens, and what a format cannot
// honour is refused before anything is written.
TEST_F(Cli, WritesTheQualityAndFormOfFileAskedFor)
{
    Write("a.png", 64, 48, ImageType::Png);
    // The files are judged by ImageMagick, so the settings must really be in the file and not only
    // be understood by the program's own reader. Subsampling 444 shows as 1x1 for all three
    // components and 422 as 2x1 for the first; deflate is called Zip there.
    const struct {
        std::vector<std::string> args;
        const char* file;
        const char* identify;  // ImageMagick's words for what the file says
        const char* expected;
    } cases[] = {
        {{"--quality", "55", "--progressive", "--subsampling", "444"},
         "a.jpg",
         "%Q %[interlace] %[jpeg:sampling-factor]",
         "55 JPEG 1x1,1x1,1x1"},
        {{"--quality", "80", "--baseline", "--subsampling", "422"},
         "a.jpg",
         "%Q %[interlace] %[jpeg:sampling-factor]",
         "80 None 2x1,1x1,1x1"},
        {{"--format", "tif", "--compression", "lzw"}, "a.tif", "%C", "LZW"},
        {{"--format", "tif", "--compression", "deflate"}, "a.tif", "%C", "Zip"},
        {{"--format", "tif", "--compression", "jpeg", "--quality", "70"}, "a.tif", "%C", "JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Several cases write a.jpg or a.tif, so the output of the case before is removed first.
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        std::vector<std::string> args = {"--output", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("a.png");
        const Outcome run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string said =
            testsupport::CommandOutput(std::string("identify -format '") + c.identify + "' " +
                                       (m_dir / "out" / c.file).string());
        EXPECT_EQ(said, c.expected);
    }
    // Lossless WebP gives the pixels back exactly.
    ASSERT_EQ(Run({"--output", "out", "--format", "webp", "--lossless", "--effort", "9", "a.png"})
                  .exitCode,
              0);
    // A difference of 0 between the output and its source is possible only if neither the encoder
    // nor a conversion on the way changed a value.
    EXPECT_EQ(testsupport::MaxDifference(Load("out/a.webp"), Load("a.png"), true), 0);

    // Some of these values are wrong in themselves; others are fine but do not go with the format.
    // Without --format the output is jpg, which is why --lossless alone is refused.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--lossless"}, "--lossless cannot be used with --format jpg"},
        {{"--format", "png", "--compression", "lzw"},
         "--compression cannot be used with --format png"},
        {{"--format", "bmp", "--quality", "50"}, "--quality cannot be used with --format bmp"},
        {{"--quality", "0"}, "--quality takes a whole number from 1 to 100, not '0'"},
        {{"--quality", "101"}, "not '101'"},
        {{"--quality", "abc"}, "not 'abc'"},
        {{"--subsampling", "411"}, "--subsampling takes 420, 422 or 444, not '411'"},
        {{"--effort", "10", "--format", "png"}, "--effort takes a whole number from 1 to 9"},
        {{"--max-bytes", "0"}, "--max-bytes takes a size above 0"},
        {{"--max-bytes", "5x"}, "not '5x'"},
        {{"--format", "png", "--max-bytes", "5k"}, "--max-bytes cannot be used with --format png"},
    };
    // Emptied once before the loop, so that the check after it covers the refused runs and nothing
    // older.
    fs::remove_all(m_dir / "out");
    fs::create_directories(m_dir / "out");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"--output", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("a.png");
        const Outcome run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(Files("out").empty());

    // A size no file can reach fails that file, with the size reached, and writes nothing.
    const Outcome small = Run({"--output", "out", "--max-bytes", "100", "a.png"});
    // The command line is valid and only the picture cannot meet the limit, so this is a failed
    // file with 1 and not a refusal with 2.
    EXPECT_EQ(small.exitCode, 1);
    EXPECT_NE(small.err.find("a.png: jpg: even at quality 1 the file is "), std::string::npos)
        << small.err;
    EXPECT_TRUE(Files("out").empty());
    ASSERT_EQ(Run({"--output", "out", "--max-bytes", "3k", "a.png"}).exitCode, 0);
    // The k counts as 1000: 3k allows 3000 bytes, not 3072.
    EXPECT_LE(fs::file_size(m_dir / "out" / "a.jpg"), 3000u);
}

// Each --output-set describes one output with its own format, size, folder and name pattern, and
// each input goes through all of them. Three sets and two inputs make six files.
TEST_F(Cli, OutputSetsWriteEveryOutputOfEachFileAndRefuseWhatTheyDoNotTake)
{
    Write("a.png", 60, 40, ImageType::Png);
    Write("b.png", 30, 50, ImageType::Png);
    fs::create_directories(m_dir / "thumbs");
    const Outcome run = Run({"--output", "out", "--metadata", "none", "--output-set",
                             "format=jpg quality=85 sizemode=long side=32", "--output-set",
                             "format=webp sizemode=fill box=16x16", "--output-set",
                             "format=jpg sizemode=long side=8 output=thumbs "
                             "names=\"{name} small\"",
                             "--report", "report.tsv", "a.png", "b.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The first two sets name no folder and use the one from --output; the third brings its own
    // with output=thumbs.
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"a.jpg", "a.webp", "b.jpg", "b.webp"}));
    EXPECT_EQ(Files("thumbs"), (std::vector<std::string>{"a small.jpg", "b small.jpg"}));
    EXPECT_EQ(Load("out/a.jpg").Width(), 32u);
    EXPECT_EQ(Load("out/b.webp").Width(), 16u);
    // b.png is 30 by 50, so its long side is the height, and side=8 applies to that.
    EXPECT_EQ(Load("thumbs/b small.jpg").Height(), 8u);
    // The same file as a run of that output alone.
    fs::create_directories(m_dir / "alone");
    ASSERT_EQ(Run({"--output", "alone", "--metadata", "none", "--format", "jpg", "--quality", "85",
                   "--long", "32", "a.png"})
                  .exitCode,
              0);
    // The bytes are equal, so an output made together with others does not depend on them.
    EXPECT_EQ(ReadAll(m_dir / "alone/a.jpg"), ReadAll(m_dir / "out/a.jpg"));
    EXPECT_EQ(Lines(ReadAll(m_dir / "report.tsv")).size(), 6u);  // a line for each output

    // The cases are broken syntax, unknown or incomplete keys, and settings given in the wrong
    // place: --quality belongs inside a set, while what happens to existing files belongs to the
    // run.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--output-set", "format=heic"}, "--output-set 'format=heic': FORMAT takes bmp, jpg"},
        {{"--output-set", "format=jpg qualty=3"}, "unknown key 'qualty'; the keys are format,"},
        {{"--output-set", "format=png quality=80"}, "png: "},
        {{"--output-set", "format=jpg sizemode=long"}, "SIZEMODE=long needs SIDE"},
        {{"--quality", "80", "--output-set", "format=jpg"}, "--quality goes inside --output-set"},
        {{"--output-set", "format=jpg existing=skip"}, "existing is the run's: give --overwrite"},
        {{"--output-set", "format=jpg names=\"a"}, "the value of names has no closing quote"},
        {{"--output-set", "   "}, "an output set needs at least format=WORD"},
        {{"--output-set", "jpg"}, "expected key=value, not 'jpg'"},
        {{"--output-set", "format=jpg output=missing"}, "output folder 'missing' does not exist"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.push_back("a.png");
        const Outcome refused = Run(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
}

TEST_F(Cli, PresetsAreSavedListedAndChangedByTheOptionsAfterThem)
{
    Write("a.png", 60, 40, ImageType::Png);
    // The presets are kept below this folder, so the test neither sees nor changes those of the
    // person running it.
    const std::string config = "XDG_CONFIG_HOME=" + Quote((m_dir / "config").string());
    // Saved from the options given; nothing converted.
    Outcome saved =
        Run({"--format", "webp", "--quality", "70", "--long", "20", "--metadata", "personal",
             "--output-set", "format=webp quality=70 sizemode=long side=20", "--output-set",
             "format=png sizemode=width side=10", "--save-preset", "web small"},
            config);
    ASSERT_EQ(saved.exitCode, 2);  // the output options go inside the sets
    saved = Run({"--metadata", "personal", "--output-set",
                 "format=webp quality=70 sizemode=long side=20", "--output-set",
                 "format=png sizemode=width side=10", "--save-preset", "web small"},
                config);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // The preset's name becomes the file name with the space kept, and the missing folders are
    // made on saving.
    const fs::path file = m_dir / "config/rodivivaz/presets/web small.preset";
    // The first output's keys stand at the top together with those of the run, such as METADATA.
    // Each further output gets a numbered section holding only its own keys.
    EXPECT_EQ(ReadAll(file), "FORMAT=webp\nOUTPUT=.\nQUALITY=70\nSIZEMODE=long\nSIDE=20\n"
                             "METADATA=personal\n\n[output 2]\nFORMAT=png\nSIZEMODE=width\n"
                             "SIDE=10\n");
    // Saving a preset converts nothing.
    EXPECT_TRUE(FilesIn(m_dir / "out").empty());
    const Outcome listed = Run({"--list-presets"}, config);
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(Lines(listed.out).end(),
              std::find(Lines(listed.out).begin(), Lines(listed.out).end(), "web small"));

    // The options after it change its values, the folder for every output.
    Outcome used =
        Run({"--preset", "web small", "--output", "out", "--quality", "30", "a.png"}, config);
    ASSERT_EQ(used.exitCode, 0) << used.err;
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"a.png", "a.webp"}));
    // The width of 10 comes from the preset's second output, so the options given after the preset
    // left its sizes as they were.
    EXPECT_EQ(Load("out/a.png").Width(), 10u);
    fs::create_directories(m_dir / "direct");
    ASSERT_EQ(Run({"--format", "webp", "--quality", "30", "--long", "20", "--metadata", "personal",
                   "--output", "direct", "a.png"})
                  .exitCode,
              0);
    // Equal to a direct run at quality 30, so the option replaced the preset's 70, and the
    // preset's size and metadata choice were applied in full.
    EXPECT_EQ(ReadAll(m_dir / "direct/a.webp"), ReadAll(m_dir / "out/a.webp"));

    // A file of a newer version is used with a note; a malformed one is refused with its line.
    WriteText("newer.preset", "FORMAT=bmp\nGLOW=1\n");
    WriteText("broken.preset", "FORMAT=bmp\nSIZEMODE=sideways\n");
    fs::create_directories(m_dir / "bmp");
    // A value with a slash in it names a file; a bare word, like "nothing" below, is looked up
    // among the saved and shipped presets.
    used = Run({"--preset", "./newer.preset", "--output", "bmp", "a.png"}, config);
    // An unknown key is only noted and FORMAT still applies, whereas the bad value in
    // broken.preset refuses the run.
    EXPECT_EQ(used.exitCode, 0) << used.err;
    EXPECT_NE(used.err.find("note: preset './newer.preset': line 2: key GLOW is not known"),
              std::string::npos)
        << used.err;
    EXPECT_EQ(Files("bmp"), (std::vector<std::string>{"a.bmp"}));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--preset", "./broken.preset", "a.png"},
         "preset './broken.preset': line 2: SIZEMODE takes long, short"},
        {{"--preset", "nothing", "a.png"}, "no preset 'nothing' in "},
        {{"--preset", "", "a.png"}, "--preset : a preset needs a name"},
        {{"--preset", "./config", "a.png"}, "is a folder, not a preset file"},
        {{"--save-preset", "a/b"}, "a preset name cannot hold '/'"},
        {{"--save-preset", "tab\there"}, "a preset name cannot hold a control character"},
        {{"--save-preset", "x", "a.png"}, "--save-preset converts nothing: give no FILE"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        const Outcome refused = Run(c.args, config);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
    // None of the refused --save-preset cases left a file behind.
    EXPECT_EQ(FilesIn(m_dir / "config/rodivivaz/presets"),
              (std::vector<std::string>{"web small.preset"}));
}

TEST_F(Cli, EveryShippedPresetIsListedAndConverts)
{
    Write("a.png", 60, 40, ImageType::Png);
    // This folder does not exist yet, so the list below can hold only the presets that come with
    // the program.
    const std::string config = "XDG_CONFIG_HOME=" + Quote((m_dir / "config").string());
    const Outcome listed = Run({"--list-presets"}, config);
    const std::vector<std::string> shipped = {"archive-lossless", "email",     "print-tiff",
                                              "social-square",    "thumbnail", "web"};
    ASSERT_EQ(Lines(listed.out), shipped);
    // Goes with the list above by position: the preset at place i has to write the name at place
    // i. The thumbnail preset adds _thumb through its own name pattern.
    const char* written[] = {"a.jxl", "a.jpg", "a.tif", "a.jpg", "a_thumb.webp", "a.jpg"};
    for (size_t i = 0; i < shipped.size(); ++i) {
        SCOPED_TRACE(shipped[i]);
        fs::create_directories(m_dir / shipped[i]);
        // --output replaces the folder of the preset, so each preset writes into a folder with its
        // own name and the four JPEG and WebP results cannot meet.
        const Outcome run = Run({"--preset", shipped[i], "--output", shipped[i], "a.png"}, config);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;  // no key left out
        EXPECT_EQ(Files(shipped[i]), std::vector<std::string>{written[i]});
    }
    // The source is only 60 by 40, so this preset also enlarges.
    EXPECT_EQ(Load("social-square/a.jpg").Width(), 1080u);
    // A changed shipped preset goes to the person's folder and is found first.
    ASSERT_EQ(Run({"--preset", "web", "--quality", "60", "--save-preset", "web"}, config).exitCode,
              0);
    // The changed quality is in the person's copy.
    EXPECT_NE(ReadAll(m_dir / "config/rodivivaz/presets/web.preset").find("QUALITY=60\n"),
              std::string::npos);
    // The list is the same as before: a saved preset with a shipped one's name takes its place and
    // adds no second entry.
    EXPECT_EQ(Lines(Run({"--list-presets"}, config).out), shipped);
}

// On a terminal the progress line gives way to a count of the files of several outputs; with one
// output it stays the progress line, ending on every picture converted.
TEST_F(Cli, OnATerminalTheLastLineCountsTheFilesOfSeveralOutputs)
{
    Write("a.png", 60, 40, ImageType::Png);
    Write("b.png", 30, 50, ImageType::Png);
    const struct {
        std::string options;
        const char* lastLine;
    } cases[] = {
        {"--output-set format=jpg --output-set 'format=bmp names={name}_b' --output-set "
         "format=png",
         "2 pictures, 6 files written\r\n"},
        {"--format bmp", "2 of 2 converted\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // script(1) gives the program a terminal of its own.
        const std::string command =
            Quote(RODIVIVAZ_CLI) + " --output out " + c.options + " --overwrite always a.png b.png";
        // The options ask script to be quiet, to return the program's own exit status and to run
        // the given command. The typescript goes to /dev/null and the screen output to tty.txt.
        // The command passes through two shells, so it is quoted as a whole once more.
        const std::string run = "cd " + Quote(m_dir.string()) + " && script -qec " +
                                Quote(command) + " /dev/null >" +
                                Quote((m_dir / "tty.txt").string());
        ASSERT_EQ(std::system(run.c_str()), 0);
        const std::string shown = ReadAll(m_dir / "tty.txt");
        // The escape sequence clears the rest of a line before it is written anew. What follows
        // the last one is the text left on the screen.
        const size_t last = shown.rfind("\033[K");
        ASSERT_NE(last, std::string::npos) << shown;
        // The sequence is three bytes long: escape, bracket and K.
        const std::string lastLine = shown.substr(last + 3);
        // The terminal turns each line break into a carriage return and a line break, so the
        // expected text ends with both.
        EXPECT_EQ(lastLine, c.lastLine) << shown;
    }
}
