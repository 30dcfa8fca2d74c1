// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files developed in the decoder process: the same pictures as in this process, a
// fault of the library on a file failing that file alone, a decoder that fails or talks
// nonsense failing the file with its reason, a stop killing the decoder, many at once.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/raw_process.h"
#include "support/dng_file.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace {

using imaging::DecodeOptions;
using imaging::ErrorCode;
using imaging::Image;
using imaging::Status;
using testsupport::DngSpec;

using Decode = Status (*)(imaging::ByteReader&, const DecodeOptions&, Image&);

// Wraps the bytes in a fresh ByteReader, so each call reads from the start, and hands it to
// whichever decode function was passed. In-process and out-of-process decoders share one
// signature, so the tests can swap one for the other.
Status DecodeBytes(Decode decode, const std::vector<uint8_t>& bytes, const DecodeOptions& opt,
                   Image& out)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return decode(in, opt, out);
}

int OpenDescriptors()
{
    // The count takes in the "." and ".." entries and the descriptor opendir itself holds, so with
    // three files open it gives 6. It means something only next to another count taken the same
    // way. It stays 0 when the directory cannot be opened.
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Whether the decoder process `pid` is gone, waited for (no zombie left).
bool Reaped(pid_t pid)
{
    // Signal 0 delivers nothing and just asks whether the process exists. A zombie still exists,
    // so ESRCH means it was also waited for. The pid > 0 test comes first because kill takes 0 and
    // negative numbers as process groups, and errno is read only once kill has failed.
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// A failed ASSERT returns from this helper alone, so the caller goes on with its next case; `what`
// names the case in each message.
void ExpectSamePicture(const Image& a, const Image& b, const std::string& what)
{
    // Two failed decodes count as the same picture, and there is then nothing further to compare.
    ASSERT_EQ(a.IsValid(), b.IsValid()) << what;
    if (!a.IsValid())
        return;
    // Sizes and alpha are settled with ASSERT before the pixels are compared, since a pixel by
    // pixel comparison makes sense only for pictures of one shape.
    ASSERT_EQ(a.Width(), b.Width()) << what;
    ASSERT_EQ(a.Height(), b.Height()) << what;
    EXPECT_EQ(a.SourceWidth(), b.SourceWidth()) << what;
    EXPECT_EQ(a.SourceHeight(), b.SourceHeight()) << what;
    ASSERT_EQ(a.HasAlpha(), b.HasAlpha()) << what;
    EXPECT_EQ(testsupport::MaxDifference(a, b, true), 0) << what;
    EXPECT_EQ(a.Meta().iccProfile, b.Meta().iccProfile) << what;
    EXPECT_EQ(a.Meta().exif, b.Meta().exif) << what;
    EXPECT_EQ(a.Meta().xmp, b.Meta().xmp) << what;
    EXPECT_EQ(a.Meta().note, b.Meta().note) << what;
}

// A stand-in for the decoder program: a shell script, in a folder of its own.
class FakeDecoder {
public:
    explicit FakeDecoder(const std::string& script) : m_folder("raw-decoder")
    {
        // m_folder is declared before m_path and so already exists here. The decoder setting
        // belongs to the whole process, so one FakeDecoder should live at a time, and no other
        // thread should be decoding while it is set up or torn down.
        m_path = m_folder.Path() / "decoder";
        EXPECT_TRUE(testsupport::WriteBytes(m_path, "#!/bin/sh\n" + script + "\n"));
        // The script is started as a program, so it needs the execute bit, which owner_all
        // includes.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
        imaging::SetRawDecoderForTesting(m_path.string());
    }
    // The destructor's body runs before the members are destroyed, so the setting stops naming the
    // script before its folder goes.
    ~FakeDecoder() { imaging::SetRawDecoderForTesting(""); }
    std::filesystem::path Folder() const { return m_folder.Path(); }

private:
    testsupport::TempFolder m_folder;
    std::filesystem::path m_path;
};

std::vector<uint8_t> SmallDng(int orientation, const Image* preview, bool sensorData = true,
                              const std::string& make = "Testmaker")
{
    // The picture is built once and shared by all calls. Being static, it outlives every spec that
    // points to it.
    static const Image stored = testsupport::PatchPicture(120, 80);
    DngSpec spec;
    spec.picture = &stored;
    spec.orientation = orientation;
    spec.preview = preview;
    spec.sensorData = sensorData;
    spec.make = make;
    return testsupport::MakeDng(spec);
}

TEST(RawProcess, DevelopsWhatThisProcessDevelops)
{
    const Image preview = testsupport::PatchPicture(60, 40);
    const std::vector<uint8_t> turned = SmallDng(6, nullptr);
    const std::vector<uint8_t> withPreview = SmallDng(1, &preview);
    const std::vector<uint8_t> previewOnly = SmallDng(1, &preview, false);
    std::vector<uint8_t> cut = turned;
    // Half of the turned file, so that a failure, too, has to come out the same by every route.
    cut.resize(cut.size() / 2);
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> cr2 =
        testsupport::ReadBytes(testsupport::DataPath("raw/IMG_5952.CR2"));
    ASSERT_FALSE(cr2.empty());
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        bool thumbnail;
        uint32_t minWidth, minHeight;
        bool askSize;  // the pipeline's question of the size it makes (half of the picture's)
        bool upright;
    };
    // The two thumbnail boxes lie on either side of the 60 x 40 preview: 50 x 30 fits inside it,
    // while 100 x 70 is larger and has to come from the 120 x 80 sensor data.
    const Case cases[] = {
        {"turned DNG, whole", &turned, false, 0, 0, false, true},
        {"turned DNG as stored", &turned, false, 0, 0, false, false},
        {"turned DNG at half size", &turned, false, 0, 0, true, true},
        {"thumbnail from the preview", &withPreview, true, 50, 30, false, true},
        {"thumbnail from the sensor data", &withPreview, true, 100, 70, false, true},
        {"only a preview, with a note", &previewOnly, false, 0, 0, false, true},
        {"cut short", &cut, false, 0, 0, false, true},
        {"empty", &empty, true, 100, 80, false, true},
        {"camera file's thumbnail", &cr2, true, 100, 80, false, true},
        {"camera file at half size, with its EXIF", &cr2, false, 0, 0, true, true},
    };
    // Each case in this process (0), through the decoder from the bytes (1), and through the
    // decoder from the file, which it reads itself (2).
    const testsupport::TempFolder folder("raw-process");
    std::map<std::string, Image> fromDecoder;
    for (const Case& c : cases) {
        // One slot per route, and slot 0, decoded in this process, is the reference for the other
        // two.
        std::vector<std::pair<uint32_t, uint32_t>> asked[3];
        Image results[3];
        Status statuses[3];
        for (int child = 0; child < 3; ++child) {
            DecodeOptions opt;
            opt.minWidth = c.minWidth;
            opt.minHeight = c.minHeight;
            opt.applyOrientation = c.upright;
            // Without askSize the callback stays unset. With it, each route logs the sizes it was
            // asked about in its own list, and the answer is half: 3522 wide gives 1761.
            if (c.askSize)
                opt.wantedSize = [&asked, child](uint32_t width, uint32_t height, uint32_t& needW,
                                                 uint32_t& needH) {
                    asked[child].emplace_back(width, height);
                    needW = width / 2;
                    needH = height / 2;
                };
            if (child == 2) {
                // The same path is written again for each case, so the file holds the current
                // case's bytes when it is opened.
                const std::filesystem::path path = folder.Path() / "file";
                ASSERT_TRUE(testsupport::WriteBytes(path, *c.bytes));
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                statuses[child] = imaging::DecodeRawFile(fd, opt, c.thumbnail, results[child]);
                // The descriptor stays this test's to close after DecodeRawFile returns.
                close(fd);
                continue;
            }
            // Only routes 0 and 1 get here: 0 picks the functions ending in Here, 1 their
            // counterparts that go through the decoder.
            Decode decode = c.thumbnail ? (child ? imaging::DecodeRawThumbnail
                                                 : imaging::DecodeRawThumbnailHere)
                                        : (child ? imaging::DecodeRaw : imaging::DecodeRawHere);
            statuses[child] = DecodeBytes(decode, *c.bytes, opt, results[child]);
        }
        for (int child = 1; child < 3; ++child) {
            const std::string what = std::string(c.what) + (child == 2 ? ", from the file" : "");
            EXPECT_EQ(statuses[child].Code(), statuses[0].Code()) << what;
            EXPECT_EQ(statuses[child].Message(), statuses[0].Message()) << what;
            // The questions must match in number, order and size, so a decoder that asks twice
            // fails even if its picture is right.
            EXPECT_EQ(asked[child], asked[0]) << what;
            if (c.askSize) {
                // Without this, three routes that never asked would agree with each other and
                // pass.
                EXPECT_FALSE(asked[child].empty()) << what;
            }
            ExpectSamePicture(results[child], results[0], what);
        }
        // Moved out only after the comparisons above, which still need results[1].
        fromDecoder[c.what] = std::move(results[1]);
    }
    // What the table compares holds what it should: the note, the half size, the EXIF.
    EXPECT_EQ(fromDecoder["only a preview, with a note"].Meta().note.rfind("raw: ", 0), 0u);
    EXPECT_FALSE(fromDecoder["cut short"].IsValid());
    EXPECT_FALSE(fromDecoder["empty"].IsValid());
    const Image& half = fromDecoder["camera file at half size, with its EXIF"];
    EXPECT_EQ(half.Width(), 3522u / 2);
    EXPECT_EQ(half.SourceWidth(), 3522u);
    EXPECT_FALSE(half.Meta().exif.empty());
    EXPECT_EQ(imaging::RawDecodersRunning(), 0);
}

TEST(RawProcess, AFaultOfTheLibraryOnAFileFailsThatFileAlone)
{
    // A file on which the system's LibRaw overruns a buffer (its maker's model name): glibc's
    // checks end the decoder, and the file fails with the reason.
    const std::vector<uint8_t> crasher = testsupport::ReadBytes(
        testsupport::DataPath("crashers/raw/crash-4448005f0302f810f04d2ee26e607a07d4abdaa1"));
    ASSERT_FALSE(crasher.empty());
    // Counted before the first decoder starts, so that a descriptor left open after a crash shows
    // up in the second count.
    const int descriptors = OpenDescriptors();
    DecodeOptions thumbnail;
    thumbnail.minWidth = thumbnail.minHeight = 16;
    for (Decode decode : {imaging::DecodeRaw, imaging::DecodeRawThumbnail}) {
        Image decoded;
        const Status s = DecodeBytes(
            decode, crasher, decode == imaging::DecodeRaw ? DecodeOptions{} : thumbnail, decoded);
        EXPECT_EQ(s.Code(), ErrorCode::Corrupt);
        // The match stops at the bracket, because whether a signal or an exit status follows
        // depends on how the process ended.
        EXPECT_EQ(s.Message().rfind("raw: the decoder stopped on this file (", 0), 0u)
            << s.Message();
        EXPECT_FALSE(decoded.IsValid());
        EXPECT_TRUE(Reaped(imaging::LastRawDecoderProcess()));
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // This process does not hand such a maker's files to LibRaw; the decoder reads them.
    const std::vector<uint8_t> named = SmallDng(1, nullptr, true, "HASSELBLAD");
    Image here, there;
    EXPECT_STATUS(DecodeBytes(imaging::DecodeRawHere, named, {}, here), ErrorCode::Unsupported,
                  "raw: ");
    ASSERT_TRUE(DecodeBytes(imaging::DecodeRaw, named, {}, there));
    EXPECT_EQ(there.Width(), 120u);
}

TEST(RawProcess, ADecoderThatFailsOrTalksNonsenseFailsTheFileWithItsReason)
{
    const std::vector<uint8_t> dng = SmallDng(1, nullptr);
    // Answers the decoder could send: each number in this machine's byte order.
    const auto answer = [](std::initializer_list<std::pair<int, uint64_t>> fields) {
        std::vector<uint8_t> bytes;
        for (const auto& [size, value] : fields)
            for (int i = 0; i < size; ++i)
                bytes.push_back(uint8_t(value >> (8 * i)));
        return bytes;
    };
    struct Case {
        const char* script;
        std::vector<uint8_t> answer;  // what `cat answer >&3` sends, when the script does
        ErrorCode code;
        std::string message;
    };
    // An exit status of 0 without a complete answer still fails the file. The last two scripts
    // stay alive through sleep, so their failure has to come from the answer itself and not from
    // the process ending; exec puts sleep in the shell's place under the same pid, the one that
    // must be gone afterwards.
    const Case cases[] = {
        {"exit 7", {}, ErrorCode::Corrupt, "raw: the decoder stopped on this file (exit status 7)"},
        {"kill -SEGV $$",
         {},
         ErrorCode::Corrupt,
         "raw: the decoder stopped on this file (signal 11, SIGSEGV)"},
        {"cat answer >&3", answer({{1, 'R'}, {8, 0}, {8, 0}}), ErrorCode::Corrupt,
         "raw: the decoder stopped on this file (exit status 0)"},
        {"cat answer >&3", answer({{1, 'X'}, {8, 0}}), ErrorCode::Corrupt,
         "raw: the decoder's answer makes no sense"},
        // A picture past the pixel cap, and a message of a terabyte: nothing is taken for them.
        {"cat answer >&3; exec sleep 600",
         answer({{1, 'R'}, {8, 0}, {8, 0}, {1, 1}, {4, 60000}, {4, 60000}, {4, 1}, {4, 1}, {1, 0}}),
         ErrorCode::Corrupt, "raw: the decoder's answer makes no sense"},
        {"cat answer >&3; exec sleep 600", answer({{1, 'R'}, {8, 2}, {8, uint64_t(1) << 40}}),
         ErrorCode::Corrupt, "raw: the decoder's answer makes no sense"},
    };
    const int descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        // The cd lets the script find `answer` beside itself, whatever folder it is started from.
        // The file is written after the script but before the decode that runs it.
        FakeDecoder fake(std::string("cd \"$(dirname \"$0\")\"; ") + c.script);
        ASSERT_TRUE(testsupport::WriteBytes(fake.Folder() / "answer", c.answer));
        Image decoded;
        SCOPED_TRACE(c.script);
        EXPECT_STATUS(DecodeBytes(imaging::DecodeRaw, dng, {}, decoded), c.code, c.message);
        EXPECT_FALSE(decoded.IsValid());
        EXPECT_TRUE(Reaped(imaging::LastRawDecoderProcess()));
    }
    // A program that cannot be started is reported as Io, not Corrupt, as the file is not at
    // fault.
    imaging::SetRawDecoderForTesting("/nonexistent/rodivivaz-raw-decoder");
    Image decoded;
    EXPECT_STATUS(DecodeBytes(imaging::DecodeRawThumbnail, dng, {}, decoded), ErrorCode::Io,
                  "raw: the raw decoder program is missing (/nonexistent/rodivivaz-raw-decoder)");
    imaging::SetRawDecoderForTesting("");
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(imaging::RawDecodersRunning(), 0);
}

TEST(RawProcess, AStopKillsTheDecoder)
{
    const std::vector<uint8_t> dng = SmallDng(1, nullptr);
    // A decoder that never ends, stopped once it runs.
    {
        FakeDecoder stuck("exec sleep 600");
        std::atomic<bool> cancel{false};
        DecodeOptions opt;
        opt.cancel = &cancel;
        // Waits until a decoder is counted as running, so the stop hits a live process and not a
        // decode that has yet to start. The loop relies on the decode below starting one.
        std::thread stopper([&] {
            while (imaging::RawDecodersRunning() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cancel = true;
        });
        Image decoded;
        EXPECT_STATUS(DecodeBytes(imaging::DecodeRaw, dng, opt, decoded), ErrorCode::Cancelled,
                      "raw: ");
        // The thread uses `cancel` by reference, so it has to finish before this scope ends.
        stopper.join();
        EXPECT_TRUE(Reaped(imaging::LastRawDecoderProcess()));
    }
    // The real decoder, stopped while it waits for the size the pipeline makes.
    std::atomic<bool> cancel{false};
    DecodeOptions opt;
    opt.cancel = &cancel;
    // The stop is set from inside the callback, at the moment the decode is waiting for this
    // answer, so no second thread is needed.
    opt.wantedSize = [&](uint32_t, uint32_t, uint32_t& needW, uint32_t& needH) {
        cancel = true;
        needW = needH = 0;
    };
    Image decoded;
    EXPECT_STATUS(DecodeBytes(imaging::DecodeRaw, dng, opt, decoded), ErrorCode::Cancelled,
                  "raw: ");
    EXPECT_FALSE(decoded.IsValid());
    EXPECT_TRUE(Reaped(imaging::LastRawDecoderProcess()));
    EXPECT_EQ(imaging::RawDecodersRunning(), 0);
}

TEST(RawProcess, ManyThreadsDecodeAtOnce)
{
    const Image preview = testsupport::PatchPicture(60, 40);
    const std::vector<uint8_t> files[] = {SmallDng(1, nullptr), SmallDng(8, &preview)};
    Image expected[2];
    // The references are decoded in this process before any thread starts; afterwards the threads
    // only read them.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(DecodeBytes(imaging::DecodeRawHere, files[i], {}, expected[i]));
    const int descriptors = OpenDescriptors();
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Neighbouring threads take different files in each round: thread 0 goes 0, 1, 0
                // and thread 1 goes 1, 0, 1, so both kinds are decoded side by side.
                const int i = (t + round) % 2;
                Image decoded;
                // The conditions run in order, so pixels and EXIF are looked at only after a
                // successful decode. A failure is not reported here; it leaves the count short.
                if (DecodeBytes(imaging::DecodeRaw, files[i], {}, decoded) && decoded.IsValid() &&
                    testsupport::MaxDifference(decoded, expected[i], false) == 0 &&
                    decoded.Meta().exif == expected[i].Meta().exif)
                    ++same;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // 24 decodes in all, so one failed or mixed-up picture gives 23. The checks come after the
    // joins, when no decode is still holding a descriptor or a process.
    EXPECT_EQ(same.load(), 8 * 3);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(imaging::RawDecodersRunning(), 0);
}

}  // namespace
