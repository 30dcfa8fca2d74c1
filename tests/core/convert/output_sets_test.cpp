// SPDX-License-Identifier: GPL-3.0-or-later
// Several outputs made of one decode of each picture: each with its own format, options, size
// and name; one failing output alone; two outputs that would share a path.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_params.h"
#include "core/convert/convert_run.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"

namespace fs = std::filesystem;
using imaging::ImageType;

namespace {

// Runs several outputs over a few small pictures and checks the files and results they give.
// Source writes the pictures, Output makes the parameters of one output, and Run takes both
// through planning, converting and collecting. Output 0 is the entry itself throughout, in its
// path, status and result, and the further outputs follow in its "more" list, so output o is found
// at more[o - 1]. The loader that Run installs adds to m_decodes, which goes on counting over all
// the runs of one test.
class OutputSets : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::FreshFolder();
        fs::create_directories(m_folder / "in");
        fs::create_directories(m_folder / "out");
    }

    fs::path Source(const std::string& name, uint32_t width, uint32_t height)
    {
        const fs::path path = m_folder / "in" / name;
        testsupport::WritePicture(testsupport::PatternImage(width, height, false), path,
                                  ImageType::Png);
        return path;
    }

    ConvertParams Output(const char* format) const
    {
        ConvertParams params;
        params.m_format = imaging::FindOutputFormat(format);
        params.m_outputFolder = (m_folder / "out").string();
        return params;
    }

    // The runs are made at full size first and then filled in place, so a run has the same index
    // as its output. A failure is reported, but the list is still returned.
    static std::vector<PreparedRun> Prepared(const std::vector<ConvertParams>& outputs)
    {
        std::vector<PreparedRun> runs(outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i)
            EXPECT_TRUE(static_cast<bool>(PrepareRun(outputs[i], runs[i])));
        return runs;
    }

    // Plans the entries' outputs as the window and the command line do, runs them with a
    // counted decode and returns the results in list order.
    std::vector<EntryResult> Run(const std::vector<fs::path>& sources,
                                 const std::vector<ConvertParams>& outputs, unsigned workers = 2)
    {
        std::vector<NamedEntry> named;
        for (size_t i = 0; i < sources.size(); ++i) {
            // The entry itself carries the folder of output 0; the loop below adds the others from
            // 1 on.
            NamedEntry entry{sources[i].string(), outputs[0].m_outputFolder, NameFields()};
            entry.fields.name = BaseName(sources[i].string());
            // Numbers for {n} count from 1, while the list counts from 0.
            entry.fields.number = i + 1;
            for (size_t o = 1; o < outputs.size(); ++o)
                entry.moreFolders.push_back(outputs[o].m_outputFolder);
            named.push_back(std::move(entry));
        }
        // Declared before the ConvertRun below and so destroyed after it, which matters because
        // the run's naming hook refers to it.
        RunNames names(std::move(named), outputs);
        std::vector<RunEntry> entries;
        for (size_t i = 0; i < sources.size(); ++i) {
            RunEntry entry{sources[i].string(), names.PlanOf(i, 0).path, std::string()};
            for (size_t o = 1; o < outputs.size(); ++o)
                entry.more.push_back({names.PlanOf(i, o).path, names.PlanOf(i, o).skipReason});
            entries.push_back(std::move(entry));
        }
        ConvertRun run(Prepared(outputs), std::move(entries), workers);
        // The hook is set before Start, as the workers call it from then on. They may do so at the
        // same time, which is why the counter is atomic.
        run.m_load = [this](const std::string& source, imaging::Image& image,
                            const std::atomic<bool>* cancel) {
            ++m_decodes;
            return LoadPicture(source, image, cancel);
        };
        // Needed only if a template uses something known once the picture is made, such as
        // {width}. The hook gets the output before the facts, and NameAtCommit takes them the
        // other way round.
        if (names.NamesAtCommit())
            run.m_nameAtCommit = [&](size_t index, size_t output, const PictureFacts& facts) {
                return names.NameAtCommit(index, facts, output);
            };
        std::vector<EntryResult> results(sources.size());
        run.Start();
        // DeliverReady hands over what is finished and returns true while more is to come, so the
        // loop waits only in between. Results are stored by index and end up in list order
        // whichever worker finishes first.
        while (run.DeliverReady(
            [&](size_t index, const EntryResult& result) { results[index] = result; }))
            run.WaitForResults();
        return results;
    }

    fs::path m_folder;
    std::atomic<int> m_decodes{0};
};

}  // namespace

// Three sources with three outputs each give nine files from three decodes. The thumbnail's long
// side becomes 10 and the other side follows: 60 x 40 gives 10 x 7, as 6.67 is rounded, and 30 x
// 50 gives 6 x 10.
TEST_F(OutputSets, EachSourceIsDecodedOnceAndEachOutputKeepsItsOwnChoices)
{
    const std::vector<fs::path> sources = {Source("a.png", 60, 40), Source("b.png", 30, 50),
                                           Source("c.png", 44, 44)};
    ConvertParams big = Output("png");
    ConvertParams square = Output("bmp");
    square.m_size.mode = SizeMode::Fill;
    square.m_size.boxWidth = square.m_size.boxHeight = 16;
    fs::create_directories(m_folder / "thumbs");
    ConvertParams thumb = Output("jpg");
    thumb.m_size.mode = SizeMode::LongSide;
    thumb.m_size.side = 10;
    thumb.m_encode.quality = 40;
    thumb.m_outputFolder = (m_folder / "thumbs").string();
    ASSERT_TRUE(static_cast<bool>(ReadNameTemplate("{name}_thumb", thumb.m_names)));

    const std::vector<EntryResult> results = Run(sources, {big, square, thumb});
    EXPECT_EQ(m_decodes.load(), 3);
    const struct {
        std::string file;
        ImageType type;
        uint32_t width, height;
    } expected[] = {
        {"out/a.png", ImageType::Png, 60, 40},
        {"out/a.bmp", ImageType::Bmp, 16, 16},
        {"thumbs/a_thumb.jpg", ImageType::Jpeg, 10, 7},
        {"out/b.png", ImageType::Png, 30, 50},
        {"out/b.bmp", ImageType::Bmp, 16, 16},
        {"thumbs/b_thumb.jpg", ImageType::Jpeg, 6, 10},
        {"out/c.png", ImageType::Png, 44, 44},
        {"out/c.bmp", ImageType::Bmp, 16, 16},
        {"thumbs/c_thumb.jpg", ImageType::Jpeg, 10, 10},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].file);
        // The table lists three outputs per source: i = 5 is source 1 and more[1], the thumbnail
        // of b.
        const EntryResult& entry = results[i / 3];
        const EntryResult& result = i % 3 == 0 ? entry : entry.more[i % 3 - 1];
        EXPECT_TRUE(static_cast<bool>(result.status)) << result.status.Message();
        EXPECT_EQ(fs::path(result.output), m_folder / expected[i].file);
        const imaging::Image written = testsupport::ReadPicture(m_folder / expected[i].file);
        const std::vector<uint8_t> bytes =
            testsupport::ReadBytes((m_folder / expected[i].file).string());
        // The type is read from the bytes, since a right extension does not prove that the right
        // encoder ran.
        EXPECT_EQ(imaging::DetectType(bytes.data(), bytes.size()), expected[i].type);
        EXPECT_EQ(written.Width(), expected[i].width);
        EXPECT_EQ(written.Height(), expected[i].height);
    }

    // Each output is the very file a run of that output alone writes.
    fs::create_directories(m_folder / "alone");
    thumb.m_outputFolder = (m_folder / "alone").string();
    // This run decodes a.png once more, so the count of decodes had to be checked before it. The
    // folder differs but the name does not, so the files can be compared byte by byte.
    Run({sources[0]}, {thumb});
    EXPECT_EQ(testsupport::ReadBytes((m_folder / "alone/a_thumb.jpg").string()),
              testsupport::ReadBytes((m_folder / "thumbs/a_thumb.jpg").string()));
}

// The limit of 10 bytes breaks only the middle output, so the one after it shows that the entry
// goes on past a failure. The broken source fails before any output is made, and all of them
// report the same message.
TEST_F(OutputSets, OneFailingOutputFailsAloneAndABrokenSourceFailsEveryOutput)
{
    const fs::path broken = m_folder / "in" / "broken.png";
    testsupport::WriteText(broken, "not a picture");
    ConvertParams tiny = Output("jpg");
    tiny.m_maxBytes = 10;  // no JPEG is that small
    const std::vector<EntryResult> results =
        Run({Source("a.png", 40, 30), broken}, {Output("png"), tiny, Output("bmp")});
    // The broken picture is tried once and not once for each output.
    EXPECT_EQ(m_decodes.load(), 2);
    ASSERT_EQ(results[0].more.size(), 2u);
    EXPECT_TRUE(static_cast<bool>(results[0].status));
    EXPECT_EQ(results[0].more[0].status.Code(), imaging::ErrorCode::TooLarge);
    EXPECT_TRUE(static_cast<bool>(results[0].more[1].status));
    EXPECT_TRUE(fs::exists(m_folder / "out/a.png"));
    // A failed output must not leave a file behind.
    EXPECT_FALSE(fs::exists(m_folder / "out/a.jpg"));
    EXPECT_TRUE(fs::exists(m_folder / "out/a.bmp"));
    EXPECT_FALSE(static_cast<bool>(results[1].status));
    for (const EntryResult& more : results[1].more)
        EXPECT_EQ(more.status.Message(), results[1].status.Message());
}

// Both outputs have the same format, folder and template, so they want one path. The first keeps
// the plain name and the second is numbered, whether the clash is found while planning or only
// when the picture has been made.
TEST_F(OutputSets, TwoOutputsOfOneEntryWithOnePathAreNumberedNeverReplaced)
{
    // Named at once, and named at commit (a template that needs the made picture).
    for (const char* names : {"{name}", "{name}_{width}"}) {
        SCOPED_TRACE(names);
        // The second round has to start with an empty folder, so that no file of the first can
        // affect its names.
        fs::remove_all(m_folder / "out");
        fs::create_directories(m_folder / "out");
        ConvertParams large = Output("png");
        ConvertParams small = Output("png");
        ASSERT_TRUE(static_cast<bool>(ReadNameTemplate(names, large.m_names)));
        small.m_names = large.m_names;
        small.m_useFactor = true;  // the same size: the same name
        const std::vector<EntryResult> results = Run({Source("a.png", 20, 10)}, {large, small});
        ASSERT_EQ(results[0].more.size(), 1u);
        const std::string first = fs::path(results[0].output).filename().string();
        const std::string second = fs::path(results[0].more[0].output).filename().string();
        // The picture is 20 pixels wide, so "{name}_{width}" gives a_20.png and a_20_1.png.
        const std::string stem = std::string(names) == "{name}" ? "a" : "a_20";
        EXPECT_EQ(first, stem + ".png");
        EXPECT_EQ(second, stem + "_1.png");
        EXPECT_TRUE(fs::exists(m_folder / "out" / first));
        EXPECT_TRUE(fs::exists(m_folder / "out" / second));
    }
}
