// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion run on several workers: reports in list order on the calling thread, Cancel
// with work in flight, failures among parallel entries, the same files for 1 and N workers.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_params.h"
#include "core/convert/convert_run.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"

namespace fs = std::filesystem;
using imaging::ImageType;

namespace {

// What RunAll notes down for one delivered entry, kept so that the tests can examine the reports
// after the run. The reason is the status message, which the tests expect to be empty for an entry
// that succeeded.
struct Reported {
    size_t index;
    bool ok;
    std::string reason;
    std::thread::id thread;
    size_t finishedThen;  // entries the workers had finished when this one was reported
};

// Gives each test its own input and output folder and the steps of a run: MakeEntries writes the
// sources and names the outputs, Params and Prepared build the settings, and RunAll starts the
// workers and collects the reports. A test sets its hooks on the ConvertRun between constructing
// it and calling RunAll, because Start lets the workers go.
class ParallelRun : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::FreshFolder();
        fs::create_directories(m_folder / "in");
        // Files iterates over this folder and would throw if it did not exist, even in tests where
        // nothing is written.
        fs::create_directories(m_folder / "out");
    }

    // Pictures of different sizes (so the largest-first order differs from the list's), or
    // a text file where the name says "broken".
    std::vector<RunEntry> MakeEntries(const std::vector<std::string>& names, const fs::path& out,
                                      const char* format = "png")
    {
        std::vector<RunEntry> entries;
        uint32_t side = 8;
        for (const std::string& name : names) {
            const fs::path source = m_folder / "in" / name;
            // A picture that already exists is kept, so calling this again with the same names
            // converts the same sources. A "broken" file is simply written again.
            if (name.find("broken") != std::string::npos)
                testsupport::WriteText(source, "not a picture");
            else if (!fs::exists(source))
                testsupport::WritePicture(testsupport::PatternImage(side, side + 3, false), source,
                                          ImageType::Png);
            // The side grows for every name, including those whose file is kept or broken, so the
            // size depends on the place in the list: 8 x 11, 15 x 18, 22 x 25.
            side += 7;
            entries.push_back({source.string(),
                               (out / (fs::path(name).stem().string() + "." + format)).string(),
                               std::string()});
        }
        return entries;
    }

    ConvertParams Params(const char* format = "png")
    {
        ConvertParams params;
        // Factor 1 keeps the picture's size; tests that need scaling change it afterwards.
        params.m_factor = 1;
        params.m_format = imaging::FindOutputFormat(format);
        params.m_outputFolder = (m_folder / "out").string();
        return params;
    }

    static PreparedRun Prepared(const ConvertParams& params)
    {
        PreparedRun run;
        const imaging::Status s = PrepareRun(params, run);
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
        return run;
    }

    // Runs to the end on this thread, recording each report.
    std::vector<Reported> RunAll(ConvertRun& run, size_t cancelAt = SIZE_MAX)
    {
        std::vector<Reported> reports;
        run.Start();
        // DeliverReady hands over the results that are due and returns true while more are to
        // come, so the loop sleeps in WaitForResults only between deliveries. The callback runs
        // inside DeliverReady, so Cancel is called there in the middle of a delivery. The default
        // cancelAt, SIZE_MAX, matches no entry.
        while (run.DeliverReady([&](size_t index, const EntryResult& result) {
            reports.push_back({index, static_cast<bool>(result.status), result.status.Message(),
                               std::this_thread::get_id(), run.FinishedCount()});
            if (index == cancelAt)
                run.Cancel();
        }))
            run.WaitForResults();
        return reports;
    }

    std::vector<std::string> Files(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted before a test
        // compares them.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

}  // namespace

TEST_F(ParallelRun, ReportsInListOrderOnTheCallingThreadWhenLaterEntriesFinishFirst)
{
    const std::vector<RunEntry> entries =
        MakeEntries({"0.png", "1.png", "2.png", "3.png"}, m_folder / "out");
    ConvertRun run(Prepared(Params()), entries, 3);
    // The first entry starts only once every other one is finished.
    run.m_beforeEntry = [&](size_t index) {
        // This holds the worker that took entry 0, so a second worker is needed to finish the
        // others unless entry 0 is started last.
        while (index == 0 && run.FinishedCount() < 3)
            std::this_thread::yield();
    };
    const std::vector<Reported> reports = RunAll(run);
    ASSERT_EQ(reports.size(), 4u);
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].index, i);
        EXPECT_TRUE(reports[i].ok) << reports[i].reason;
        EXPECT_EQ(reports[i].thread, std::this_thread::get_id());
    }
    // Three entries had to finish before entry 0 could begin, and entry 0 itself makes four.
    EXPECT_EQ(reports[0].finishedThen, 4u);  // the others waited for it
    EXPECT_EQ(Files(m_folder / "out"),
              (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png"}));
}

TEST_F(ParallelRun, StartsTheLargestSourceFirst)
{
    const std::vector<RunEntry> entries =
        MakeEntries({"small.png", "large.png", "middle.png"}, m_folder / "out");
    // Replaces the 15 x 18 picture MakeEntries wrote for "large.png", so the sizes are 8 x 11, 90
    // x 90 and 22 x 25 and the expected start order is 1, 2, 0.
    testsupport::WritePicture(testsupport::PatternImage(90, 90, false), entries[1].source,
                              ImageType::Png);
    std::vector<size_t> started;
    ConvertRun run(Prepared(Params()), entries, 1);
    // No lock is needed here because a single worker calls the hook.
    run.m_beforeEntry = [&](size_t index) { started.push_back(index); };
    const std::vector<Reported> reports = RunAll(run);
    EXPECT_EQ(started, (std::vector<size_t>{1, 2, 0}));
    ASSERT_EQ(reports.size(), 3u);
    // Entry 0 starts last but is still reported first: the start order does not change the report
    // order.
    EXPECT_EQ(reports[0].index, 0u);
}

TEST_F(ParallelRun, CancelWithWorkInFlightWritesNothingAfterTheCancelledEntry)
{
    const std::vector<RunEntry> entries =
        MakeEntries({"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"}, m_folder / "out");
    {
        ConvertRun run(Prepared(Params()), entries, 2);
        // Entries 1 to 3 are finished (their files wait beside the outputs) before 0 is
        // reported; the other worker may be writing 4 when the run is cancelled.
        run.m_beforeEntry = [&](size_t index) {
            while (index == 0 && run.FinishedCount() < 3)
                std::this_thread::yield();
        };
        const std::vector<Reported> reports = RunAll(run, 0);
        // Entry 0 cancels from within its own report, and the entries already finished behind it
        // must not be delivered by the same call.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].index, 0u);
        EXPECT_TRUE(run.IsCancelled());
        // Delivering again after the cancel returns false and hands over nothing; the callback
        // fails the test if it is called at all.
        EXPECT_FALSE(run.DeliverReady([](size_t, const EntryResult&) { ADD_FAILURE(); }));
        // Nothing after the cancelled entry reaches its output, now or later.
        EXPECT_FALSE(fs::exists(m_folder / "out" / "1.png"));
    }
    // Once the run is over, not even a temporary file is left of the others.
    EXPECT_EQ(Files(m_folder / "out"), std::vector<std::string>{"0.png"});
}

TEST_F(ParallelRun, LeavesNoTemporaryFileWhenDestroyedInTheMiddle)
{
    const std::vector<RunEntry> entries =
        MakeEntries({"0.png", "1.png", "2.png", "3.png"}, m_folder / "out");
    {
        ConvertRun run(Prepared(Params()), entries, 2);
        run.Start();
        run.WaitForResults();  // something is due, others may be half written
    }
    // DeliverReady was never called, so even an entry that had finished may not have its output in
    // place, and the destructor has to remove what was waiting.
    EXPECT_TRUE(Files(m_folder / "out").empty());
}

TEST_F(ParallelRun, OneFailingEntryAmongParallelOnesFailsAloneWithItsReason)
{
    const std::vector<RunEntry> entries =
        MakeEntries({"a.png", "b.png", "broken.png", "c.png", "d.png"}, m_folder / "out");
    ConvertRun run(Prepared(Params()), entries, 3);
    const std::vector<Reported> reports = RunAll(run);
    ASSERT_EQ(reports.size(), 5u);
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].index, i);
        // Only the broken source at index 2 may fail; the entries after it must still be converted
        // and reported in their places.
        EXPECT_EQ(reports[i].ok, i != 2);
        EXPECT_EQ(reports[i].reason.empty(), i != 2);
    }
    EXPECT_EQ(Files(m_folder / "out"),
              (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
}

TEST_F(ParallelRun, WithoutAFormatEveryEntryFailsWithoutDecoding)
{
    const std::vector<RunEntry> entries = MakeEntries({"a.png", "b.png"}, m_folder / "out");
    // An unknown format word does not stop PrepareRun, which Prepared expects to succeed; the
    // refusal comes later, once for each entry. The output names still end in "png" because
    // MakeEntries is not given the word.
    ConvertRun run(Prepared(Params("xyz")), entries, 2);
    const std::vector<Reported> reports = RunAll(run);
    ASSERT_EQ(reports.size(), 2u);
    for (const Reported& report : reports)
        EXPECT_EQ(report.reason, "image: no output format was chosen");
    EXPECT_TRUE(Files(m_folder / "out").empty());
}

TEST_F(ParallelRun, OneAndSeveralWorkersWriteTheSameBytesWithEitherWatermark)
{
    // Kept outside "in" and "out", so it is neither a source nor counted among the outputs.
    const fs::path mark = m_folder / "mark.png";
    testsupport::WritePicture(testsupport::SolidImage(12, 9, {20, 200, 90}, 140), mark,
                              ImageType::Png);
    ConvertParams text = Params("jpg");
    text.m_factor = 0.5;
    text.m_watermark = "(c) Rodivivaz";
    text.m_font = "DejaVu Sans 14";
    text.m_colour = {250, 240, 10};
    text.m_align = ALIGN_BOTTOM_RIGHT;
    text.m_offsetX = 3;
    ConvertParams image = Params("bmp");
    image.m_textWatermark = false;
    image.m_watermark = mark.string();
    image.m_align = ALIGN_CENTER;
    const std::vector<std::string> names = {"a.png", "b.png", "c.png", "d.png", "e.png"};
    for (const ConvertParams& params : {text, image}) {
        SCOPED_TRACE(std::string(GetFormatWord(params)));
        std::vector<std::vector<uint8_t>> firstBytes;
        // One worker has to come first: its run fills firstBytes, which the run with three workers
        // then reads by index.
        for (unsigned workers : {1u, 3u}) {
            // Each worker count and format gets its own folder, so the second run cannot overwrite
            // the files of the first or be compared with them by mistake.
            const fs::path out =
                m_folder / ("out" + std::to_string(workers) + std::string(GetFormatWord(params)));
            fs::create_directories(out);
            ConvertRun run(Prepared(params),
                           MakeEntries(names, out, std::string(GetFormatWord(params)).c_str()),
                           workers);
            EXPECT_EQ(RunAll(run).size(), names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                const fs::path written = out / (fs::path(names[i]).stem().string() + "." +
                                                std::string(GetFormatWord(params)));
                const std::vector<uint8_t> bytes = testsupport::ReadBytes(written.string());
                if (workers == 1)
                    firstBytes.push_back(bytes);
                else
                    EXPECT_EQ(bytes, firstBytes[i]) << written;
            }
        }
        // The watermark is really there: the picture differs from one converted without it.
        ConvertParams plain = params;
        // Equal bytes alone would also pass if both runs left the watermark out, so the first
        // picture is converted once more with the watermark text or path emptied.
        plain.m_watermark.clear();
        const fs::path out = m_folder / ("plain" + std::string(GetFormatWord(params)));
        fs::create_directories(out);
        ConvertRun run(Prepared(plain),
                       MakeEntries({names[0]}, out, std::string(GetFormatWord(params)).c_str()), 1);
        RunAll(run);
        EXPECT_NE(
            testsupport::ReadBytes((out / ("a." + std::string(GetFormatWord(params)))).string()),
            firstBytes[0]);
    }
}

// Entries start in the run's order once their expected memory fits beside the entries in
// flight; one larger than the whole budget starts alone; the run always ends.
TEST_F(ParallelRun, TheMemoryBudgetAdmitsInOrderAndAnOversizedEntryAlone)
{
    const std::vector<RunEntry> entries = MakeEntries(
        {"0.png", "1.png", "2.png", "3.png", "4.png", "5.png", "6.png"}, m_folder / "out");
    // Chosen around the budget of 100: 60 and 30 fit together, 60 and 60 do not, 100 fits only by
    // itself, and 150 never fits and has to be let in alone.
    const std::vector<uint64_t> expected = {60, 60, 30, 150, 10, 40, 100};
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Rebuilds the expected start order from the file sizes on disk, largest first; the stable
    // sort keeps the list order for files of equal size.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return fs::file_size(entries[a].source) > fs::file_size(entries[b].source);
    });
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        ConvertRun run(Prepared(Params()), entries, workers);
        // The budget and the estimates are set before RunAll starts the workers, so every
        // admission is decided by these numbers and not by the real pictures.
        run.m_memoryBudget = 100;
        run.m_expectedMemory = [&](size_t index) { return expected[index]; };
        std::mutex mutex;
        std::vector<size_t> started;
        run.m_beforeEntry = [&](size_t index) {
            const uint64_t inFlight = run.MemoryInFlight();
            // With three workers the hook runs on several threads at once, and they all append to
            // the same vector.
            std::lock_guard<std::mutex> lock(mutex);
            started.push_back(index);
            // Either the sum keeps to the budget or this entry is the only one in flight: 150 is
            // allowed just when the total is exactly its own 150.
            EXPECT_TRUE(inFlight <= 100 || inFlight == expected[index]) << index << " " << inFlight;
            // An entry's memory is counted before its hook runs, so the total can never be below
            // its own share.
            EXPECT_GE(inFlight, expected[index]);
        };
        const std::vector<Reported> reports = RunAll(run);
        EXPECT_EQ(reports.size(), entries.size());
        // Several workers reach their first step in any order once started; one is in order.
        if (workers == 1) {
            EXPECT_EQ(started, order);
        }
        // Sorted, the list shows that each entry started exactly once, whatever order the workers
        // arrived in.
        std::sort(started.begin(), started.end());
        EXPECT_EQ(started, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
        // Each entry must give back what it reserved; a share left behind would shrink the room
        // for later entries.
        EXPECT_EQ(run.MemoryInFlight(), 0u);
    }
}
