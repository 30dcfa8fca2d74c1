// SPDX-License-Identifier: GPL-3.0-or-later
// Animations through the command line: GIF to WebP and back with every frame, its delay and the
// loop count, as other readers see them; the first frame only to PNG and with --first-frame.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/animation.h"
#include "imaging/image_io.h"
#include "support/pillow.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

using imaging::Animation;
using imaging::Rgb;

// An odd number, so there is a true middle frame: 7 / 2 gives index 3, the same one that the
// Python script reaches with n // 2.
constexpr size_t kFrames = 7;

// Seven frames of 48 x 32, a square of another colour in each moving over grey, shown from
// 40 ms to 100 ms, played forever.
Animation Squares()
{
    Animation animation;
    animation.width = 48;
    animation.height = 32;
    animation.loopCount = 0;
    for (uint32_t f = 0; f < kFrames; ++f) {
        imaging::AnimationFrame frame;
        // The delays are whole tens of milliseconds because GIF stores them in hundredths of a
        // second. A delay of 45 ms could not come back unchanged.
        frame.delayMs = 40 + 10 * f;
        EXPECT_TRUE(frame.image.Allocate(48, 32, false));
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 48; ++x) {
                // Frame f has its square at x from 2 + 5f to 9 + 5f and y from 8 to 19. In frame 3
                // that is x 17 to 26, which holds the point (21, 14) checked later, and in frame 6
                // it ends at 41, still inside the 48 columns.
                const bool square = x >= 2 + 5 * f && x < 10 + 5 * f && y >= 8 && y < 20;
                // Frame 3 gets the colour 90, 200, 160. With just two colours in each frame a GIF
                // palette holds them exactly, so the tests can demand a difference of 0.
                frame.image.SetPixel(x, y,
                                     square ? Rgb{uint8_t(30 * f), 200, uint8_t(250 - 30 * f)}
                                            : Rgb{128, 128, 128});
            }
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}

// Returns void because ASSERT needs that. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void RunCli(const fs::path& dir, const std::string& args)
{
    // The cd happens in the shell that std::system starts, so file names in `args` are relative to
    // `dir` while the test's own working folder stays as it was. Both output streams go to
    // out.txt.
    const std::string command =
        "cd '" + dir.string() + "' && '" + RODIVIVAZ_CLI + "' --quiet " + args + " >out.txt 2>&1";
    const int status = std::system(command.c_str());
    // The exit code means something only if the program ended by itself, so that is checked first.
    // On failure the collected output is added to the message.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << args << "\n"
        << testsupport::CommandOutput("cat '" + (dir / "out.txt").string() + "'");
}

Animation ReadFrames(const fs::path& path)
{
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(path.string());
    Animation animation;
    const imaging::Status s = imaging::DecodeFrames(bytes.data(), bytes.size(), {}, animation);
    // A failed decode is reported here but the animation is still returned, so callers check the
    // number of frames before indexing them.
    EXPECT_TRUE(static_cast<bool>(s)) << path << ": " << s.Message();
    return animation;
}

// What Pillow reads of an animation: "frames loop delays... r,g,b of the middle frame at the
// square's centre".
std::string PillowSays(const fs::path& path)
{
    const std::string python = testsupport::PillowPython();
    if (python.empty())
        return "no Pillow";
    // The script is passed to the shell inside double quotes, so it must use only single quotes
    // itself and hold nothing that the shell expands there.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "n = im.n_frames\n"
        "delays = []\n"
        "for i in range(n):\n"
        "    im.seek(i)\n"
        "    im.load()\n"
        "    delays.append(str(im.info.get('duration', 0)))\n"
        "im.seek(n // 2)\n"
        "p = im.convert('RGB').getpixel((21, 14))\n"
        "print(n, im.info.get('loop', 'none'), ','.join(delays), '%d,%d,%d' % p)\n";
    return testsupport::CommandOutput("PATH=/usr/bin:$PATH " + python + " -c \"" + script + "\" '" +
                                      path.string() + "'");
}

}  // namespace

TEST(CliAnimation, GifToWebpAndBackKeepsEveryFrameItsDelayAndTheLoop)
{
    const fs::path dir = testsupport::MakeFolderForTest("");
    const Animation source = Squares();
    imaging::MemoryWriter gif;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeGifFrames(source, {}, gif)));
    WriteFile(dir / "squares.gif", gif.Bytes());
    fs::create_directories(dir / "webp");
    fs::create_directories(dir / "gif");
    RunCli(dir, "--format webp --lossless --output webp squares.gif");
    // The input is the WebP just written, so the final GIF has been through both conversions and
    // shows the losses of either.
    RunCli(dir, "--format gif --output gif webp/squares.webp");

    const Rgb middle = source.frames[kFrames / 2].image.GetPixel(21, 14);
    // Built in the form the script prints, here "7 0 40,50,60,70,80,90,100 90,200,160" and a line
    // break.
    const std::string expected = std::to_string(kFrames) + " 0 40,50,60,70,80,90,100 " +
                                 std::to_string(middle.r) + "," + std::to_string(middle.g) + "," +
                                 std::to_string(middle.b) + "\n";
    for (const char* file : {"webp/squares.webp", "gif/squares.gif"}) {
        SCOPED_TRACE(file);
        const Animation back = ReadFrames(dir / file);
        // Fatal for the test, because the loop below indexes seven frames.
        ASSERT_EQ(back.frames.size(), kFrames);
        EXPECT_EQ(back.loopCount, 0u);
        for (size_t f = 0; f < kFrames; ++f) {
            EXPECT_EQ(back.frames[f].delayMs, source.frames[f].delayMs);
            EXPECT_EQ(
                testsupport::MaxDifference(back.frames[f].image, source.frames[f].image, false), 0)
                << "frame " << f;
        }
        const std::string pillow = PillowSays(dir / file);
        // A second reader guards against an encoder and decoder that share the same mistake.
        // Without Pillow this comparison is left out.
        if (pillow != "no Pillow") {
            EXPECT_EQ(pillow, expected);
        }
    }
    if (!testsupport::CommandOutput("command -v webpinfo").empty()) {
        // The summary is cut down to the lines that matter, runs of blanks become one, and line
        // breaks become semicolons, so that a single string can be compared.
        const std::string info = testsupport::CommandOutput(
            "webpinfo -summary '" + (dir / "webp/squares.webp").string() +
            "' | grep -E 'Loop count|Duration|Number of frames|error' "
            "| tr -s ' ' | tr '\\n' ';'");
        EXPECT_EQ(info, " Loop count : 0; Duration: 40; Duration: 50; Duration: 60; Duration: 70; "
                        "Duration: 80; Duration: 90; Duration: 100;Number of frames: 7;No error "
                        "detected.;");
    }
    // ImageMagick counts the frames of the GIF and reads their delays (in hundredths).
    EXPECT_EQ(testsupport::CommandOutput("identify -format '%T,' '" +
                                         (dir / "gif/squares.gif").string() + "'"),
              "4,5,6,7,8,9,10,");
}

TEST(CliAnimation, OtherFormatsAndFirstFrameGetTheFirstFrameOnly)
{
    const fs::path dir = testsupport::MakeFolderForTest("");
    const Animation source = Squares();
    imaging::MemoryWriter gif;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeGifFrames(source, {}, gif)));
    WriteFile(dir / "squares.gif", gif.Bytes());
    // Without --output the result lands beside the source. The GIF case writes to another folder,
    // since its result has the same name as its source.
    const struct {
        const char* args;
        const char* output;
    } cases[] = {
        {"--format png", "squares.png"},
        {"--format webp --lossless --first-frame", "squares.webp"},
        {"--format gif --first-frame --output again", "again/squares.gif"},
    };
    fs::create_directories(dir / "again");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunCli(dir, std::string(c.args) + " squares.gif");
        const std::vector<uint8_t> bytes = testsupport::ReadBytes((dir / c.output).string());
        imaging::AnimationInfo info;
        // A still file need not be recognised as an animation at all. If it is, it must have
        // exactly one frame.
        if (imaging::ProbeFrames(bytes.data(), bytes.size(), info)) {
            EXPECT_EQ(info.frames, 1u);
        }
        imaging::Image still;
        ASSERT_TRUE(static_cast<bool>(
            imaging::LoadMemory(bytes.data(), bytes.size(), imaging::ImageType::None, {}, still)));
        // An exact match with frame 0 also shows that the right frame was kept: its square covers
        // x 2 to 9, while that of frame 1 covers 7 to 14 in another colour.
        EXPECT_EQ(testsupport::MaxDifference(still, source.frames[0].image, false), 0);
    }
}
