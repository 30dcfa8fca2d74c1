// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing files: the modes of new files, targets the process may not write, the names of the
// temporary files, and a umask that is read but never changed.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "imaging/safe_file.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using imaging::ImageType;
using testsupport::MakeFreshFolder;
using testsupport::WriteBytes;

// Every umask call of this program passes here. Changing the mask, even for a moment, lets a
// file created by another thread in between get the wrong mode.
std::atomic<int> g_umaskCalls{0};

// Being defined in the program itself, this takes the place of the C library's umask. It goes to
// the kernel through syscall, as a call to umask from here would only call itself.
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++g_umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

std::string ReadText(const fs::path& path)
{
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// The permission bits with set-id and sticky, without the file type. If stat fails the test is
// marked failed and the result is 0.
mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(ReplaceFile, GivesNewFilesTheUmasksModeAndKeepsTheModeOfAReplacedFile)
{
    const fs::path folder = MakeFreshFolder("safe_file_modes");
    // Set by direct system call so that the counter does not see the test's own change. With 027 a
    // new file asked for as 0666 ends up 0640.
    const mode_t oldMask = static_cast<mode_t>(syscall(SYS_umask, 027));
    const int callsBefore = g_umaskCalls;
    // The mask has to be learned without a call to umask, which the counter confirms below.
    EXPECT_EQ(imaging::GetFileCreationMask(), 027u);
    const imaging::Image picture = testsupport::PatternImage(6, 4, false);
    ASSERT_OK(imaging::SaveFile(picture, (folder / "new.png").string(), ImageType::Png, {}));
    // Mode 0604 is one that the mask 027 would not let a new file have, so finding it afterwards
    // shows it was carried over from the old file.
    WriteBytes(folder / "kept.png", "old");
    ::chmod((folder / "kept.png").c_str(), 0604);
    ASSERT_OK(imaging::SaveFile(picture, (folder / "kept.png").string(), ImageType::Png, {}));
    EXPECT_EQ(g_umaskCalls, callsBefore);
    syscall(SYS_umask, oldMask);
    EXPECT_EQ(ModeOf(folder / "new.png"), 0640u);
    EXPECT_EQ(ModeOf(folder / "kept.png"), 0604u);
}

// Runs `body` in a child process as the user nobody when this one is root (a read-only file
// stops only other users); the child's exit status says whether every expectation held.
template <typename Body> void AsAnotherUser(Body body)
{
    // A child process is used because giving up root cannot be undone, and the tests that follow
    // still need the old rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: groups first, then the group id, then the user id, since after setuid
        // the process may no longer change its groups. A process that is not root stays as it is.
        // Exit status 77 tells the parent that the switch failed.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(77);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The skip returns from this helper only. The caller's remaining checks still run, and they
    // hold because the body never ran.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's output above";
}

TEST(ReplaceFile, LeavesATargetTheUserCannotWriteAsItWas)
{
    const fs::path folder = MakeFreshFolder("safe_file_read_only");
    ::chmod(folder.c_str(), 0777);  // the folder is open to all: only the file says no
    const fs::path target = folder / "locked.png";
    WriteBytes(target, "read-only contents");
    ::chmod(target.c_str(), 0444);
    // This body runs in the child, where a failed EXPECT would not reach the parent's results. It
    // therefore reports by its return value and explains itself on stderr, which needs no flush
    // before _exit.
    AsAnotherUser([&] {
        const imaging::Status s = imaging::SaveFile(testsupport::PatternImage(6, 4, false),
                                                    target.string(), ImageType::Png, {});
        const std::string expected = std::strerror(EACCES);
        // A status that converts to true means the save went through, which is as wrong here as a
        // failure for some reason other than EACCES.
        if (s || s.Message().find(expected) == std::string::npos) {
            std::fprintf(stderr, "saved over a read-only file, or said: %s\n", s.Message().c_str());
            return false;
        }
        return true;
    });
    EXPECT_EQ(ReadText(target), "read-only contents");
    EXPECT_EQ(ModeOf(target), 0444u);
    // One entry, the target itself, so the refused save left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST(ReplaceFile, NamesItsTemporaryFileAfterTheProgramAndTheTarget)
{
    const fs::path folder = MakeFreshFolder("safe_file_temp_names");
    // 251 letters and ".png" make 255 characters, the usual limit for a name on Linux. A prefix
    // put before the whole name would exceed it, so the temporary name has to shorten the
    // target's.
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"short name", "photo.png"},
        {"longest name the system allows", std::string(251, 'n') + ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> seen;
        // The callback runs while the temporary file exists, which makes it the place to list the
        // folder. Finding one entry shows that the target does not appear before the write is
        // done.
        const imaging::Status s =
            imaging::ReplaceFile((folder / c.name).string(), "test", [&](imaging::ByteWriter& out) {
                for (const auto& entry : fs::directory_iterator(folder))
                    seen.push_back(entry.path().filename().string());
                return out.Write("x", 1) ? imaging::Status::Ok()
                                         : imaging::Status::Fail(imaging::ErrorCode::Io, "test");
            });
        EXPECT_OK(s);
        ASSERT_EQ(seen.size(), 1u);
        // rfind with position 0 matches at the start only. Twenty characters of the target are
        // compared; for photo.png that is the whole name.
        EXPECT_EQ(seen[0].rfind(std::string(imaging::kTempFilePrefix) + c.name.substr(0, 20), 0),
                  0u)
            << seen[0];
        EXPECT_EQ(ReadText(folder / c.name), "x");
        // Removed so that the next case finds nothing in the folder but its own temporary file.
        fs::remove(folder / c.name);
    }
}

TEST(ReplaceFile, ACancelledWriteLeavesTheOldFileAndNoTemporary)
{
    const fs::path folder = MakeFreshFolder("safe_file_cancel");
    WriteBytes(folder / "old.png", "old");
    // Set before the save begins, so that it must stop early and report ECANCELED.
    std::atomic<bool> cancel{true};
    const imaging::Status s =
        imaging::SaveFile(testsupport::PatternImage(64, 64, false), (folder / "old.png").string(),
                          ImageType::Png, {}, &cancel);
    EXPECT_FALSE(static_cast<bool>(s));
    EXPECT_NE(s.Message().find(std::strerror(ECANCELED)), std::string::npos) << s.Message();
    EXPECT_EQ(ReadText(folder / "old.png"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST(StagedFile, ReplacesTheTargetOnlyOnCommitAndLeavesNothingWhenDiscarded)
{
    const fs::path folder = MakeFreshFolder("safe_file_staged");
    const std::string target = (folder / "out.png").string();
    const imaging::Image picture = testsupport::PatternImage(16, 16, false);
    const struct {
        const char* what;
        bool commit;
        bool dropWithoutDiscard;  // the holder goes away without a decision
    } cases[] = {
        {"committed", true, false},
        {"discarded", false, false},
        {"dropped", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the old contents back, as the committed case replaces them.
        WriteBytes(target, "old");
        {
            // The inner block ends the holder's life before the last checks. In the dropped case
            // it is the destructor alone that clears away the temporary file.
            imaging::StagedFile staged;
            ASSERT_TRUE(static_cast<bool>(
                imaging::StageSave(picture, target, ImageType::Png, {}, nullptr, staged)));
            EXPECT_TRUE(staged.IsStaged());
            EXPECT_EQ(ReadText(target), "old");  // not before the holder decides
            // The target and the staged file beside it.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
            if (c.commit)
                EXPECT_TRUE(static_cast<bool>(staged.Commit()));
            else if (!c.dropWithoutDiscard)
                staged.Discard();
            // Commit and Discard both end the staged state; without either the file is still
            // pending here.
            EXPECT_EQ(staged.IsStaged(), c.dropWithoutDiscard);
        }
        // Compares two truths: the old text must be there exactly when nothing was committed.
        EXPECT_EQ(ReadText(target) == "old", !c.commit);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    }
}

}  // namespace

#ifndef RODIVIVAZ_SANITIZED
// A library that aborts the process in the middle of a write (libjxl does on some failures)
// leaves the old file and no temporary file behind, and the process still ends by its signal.
TEST(ReplaceFile, AnAbortMidWriteLeavesNoTemporary)
{
    const fs::path folder = MakeFreshFolder("safe_file_abort");
    WriteBytes(folder / "old.png", "old");
    WriteBytes(folder / "staged.png", "kept");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Called in the child only, so the test program's own signal handling stays as it was.
        imaging::RemoveTemporaryFilesOnFatalSignals();
        // One file staged and waiting, one being written when the library gives up.
        imaging::StagedFile staged;
        (void)imaging::StageFile((folder / "staged.png").string(), "test",
                                 [](imaging::ByteWriter& out) {
                                     return out.Write("new", 3) ? imaging::Status::Ok()
                                                                : imaging::Status::Fail(
                                                                      imaging::ErrorCode::Io, "x");
                                 },
                                 nullptr, staged);
        (void)imaging::ReplaceFile((folder / "old.png").string(), "test",
                                   [](imaging::ByteWriter& out) {
                                       (void)out.Write("half", 4);
                                       // abort runs no destructors, so neither the staged holder
                                       // nor ReplaceFile can tidy up; that is left to the signal
                                       // handling set up above.
                                       std::abort();
                                       // Not reached, but it gives the lambda its Status return
                                       // type.
                                       return imaging::Status::Ok();
                                   });
        // Should the child ever get this far it exits normally, and the WIFSIGNALED check fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(ReadText(folder / "old.png"), "old");
    EXPECT_EQ(ReadText(folder / "staged.png"), "kept");
    // Only old.png and staged.png remain, so both temporary files are gone, the waiting one as
    // well as the half-written one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
}
#endif
