// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file replacement through a temporary file, and the umask read without a change.
#include "imaging/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

const char* const kTempFilePrefix = ".rodivivaz-";

namespace {

// Read before main, while the process still has one thread: the fallback for a system
// without /proc. Nothing else in this file changes the mask.
const mode_t g_maskAtStart = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

// A name may hold 255 bytes; the prefix and mkstemp's suffix must fit beside the target's.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kTempSuffixBytes = 7;  // ".XXXXXX"

// The temporary files that exist now, for a fatal signal to remove: a library that aborts the
// process (libjxl does on some failures) must not leave a hidden file behind. Plain pointers to
// copies of the names, so that the signal handler needs nothing but loads and unlink().
constexpr size_t kLiveSlots = 512;  // more than any run writes at once
std::atomic<char*> g_live[kLiveSlots];

// The slot now holding a copy of `temp`'s name; -1 when every slot is taken (the file then
// goes unprotected). Only the slot's owner ever clears it, so no other thread reads a name
// being freed.
int RememberTemporary(const std::string& temp)
{
    char* copy = ::strdup(temp.c_str());
    if (!copy)
        return -1;
    for (size_t i = 0; i < kLiveSlots; ++i) {
        char* empty = nullptr;
        if (g_live[i].compare_exchange_strong(empty, copy))
            return int(i);
    }
    std::free(copy);
    return -1;
}

void ForgetTemporary(int slot)
{
    if (slot < 0 || size_t(slot) >= kLiveSlots)
        return;
    std::free(g_live[size_t(slot)].exchange(nullptr));
}

void RemoveOnFatalSignal(int signal)
{
    for (std::atomic<char*>& slot : g_live)
        if (const char* name = slot.load())
            ::unlink(name);
    ::raise(signal);  // the handler was reset: the default action now ends the process
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TempPattern(const std::string& folder, const std::string& base)
{
    const size_t room = kMaxNameBytes - std::strlen(kTempFilePrefix) - kTempSuffixBytes;
    return folder + "/" + kTempFilePrefix + base.substr(0, room) + ".XXXXXX";
}

Status IoFail(const std::string& word, const std::string& what, int error)
{
    return Status::Fail(ErrorCode::Io, word + ": " + what + ": " + std::strerror(error));
}

// An existing target that this process may not write is left alone, as opening it for
// writing would be refused; only a missing target or a writable one may be replaced.
Status CheckTargetWritable(const std::string& path, const std::string& word)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT)
        return Status::Ok();
    return IoFail(word, "cannot replace '" + path + "'", errno);
}

}  // namespace

void RemoveTemporaryFilesOnFatalSignals()
{
#ifndef RODIVIVAZ_SANITIZED
    struct sigaction action {};
    action.sa_handler = RemoveOnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        ::sigaction(signal, &action, nullptr);
#endif
}

mode_t GetFileCreationMask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "Umask:") != 0)
            continue;
        char* end = nullptr;
        const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
        if (end != line.c_str() + 6)
            return static_cast<mode_t>(mask & 0777);
    }
    return g_maskAtStart;
}

Status StageFile(const std::string& path, const std::string& word,
                 const std::function<Status(ByteWriter&)>& write, const std::atomic<bool>* cancel,
                 StagedFile& staged)
{
    staged.Discard();
    if (Status s = CheckTargetWritable(path, word); !s)
        return s;
    const std::string folder = FolderOf(path);
    const std::string base = path.substr(path.find_last_of('/') + 1);
    std::string temp = TempPattern(folder, base);
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return IoFail(word, "cannot create a file in '" + folder + "'", errno);
    temp = name.data();
    const int slot = RememberTemporary(temp);

    FileWriter writer(fd, cancel);
    Status s = write(writer);
    if (s && !writer.Flush())
        s = Status::Fail(ErrorCode::Io,
                         word + ": cannot write '" + path + "'" + WriteFailureText(writer));
    if (!s && writer.Failed() && s.Message().find(writer.FailureReason()) == std::string::npos)
        s = Status::Fail(s.Code(), s.Message() + WriteFailureText(writer));
    if (s) {
        // mkstemp makes the file private; give it the mode a plain create would, or keep the
        // mode of the file it replaces.
        struct stat old {};
        const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                            : (0666 & ~GetFileCreationMask());
        if (::fchmod(fd, mode) != 0)
            s = IoFail(word, "cannot set the mode of '" + temp + "'", errno);
    }
    if (s && ::fsync(fd) != 0)
        s = IoFail(word, "cannot write '" + path + "'", errno);
    if (::close(fd) != 0 && s)
        s = IoFail(word, "cannot write '" + path + "'", errno);
    if (!s) {
        ::unlink(temp.c_str());
        ForgetTemporary(slot);
        return s;
    }
    staged.m_path = path;
    staged.m_word = word;
    staged.m_temp = temp;
    staged.m_slot = slot;
    return s;
}

StagedFile::~StagedFile()
{
    Discard();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_word(std::move(other.m_word)),
      m_temp(std::exchange(other.m_temp, std::string())), m_slot(std::exchange(other.m_slot, -1))
{
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept
{
    if (this != &other) {
        Discard();
        m_path = std::move(other.m_path);
        m_word = std::move(other.m_word);
        m_temp = std::exchange(other.m_temp, std::string());
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

Status StagedFile::Commit()
{
    if (m_temp.empty())
        return Status::Fail(ErrorCode::Io, m_word + ": nothing to write to '" + m_path + "'");
    Status s = CheckTargetWritable(m_path, m_word);  // it may have changed while we wrote
    if (s && ::rename(m_temp.c_str(), m_path.c_str()) != 0)
        s = IoFail(m_word, "cannot replace '" + m_path + "'", errno);
    if (s) {
        ForgetTemporary(std::exchange(m_slot, -1));
        m_temp.clear();
    } else
        Discard();
    return s;
}

Status StagedFile::CommitAs(const std::string& path)
{
    m_path = path;
    return Commit();
}

void StagedFile::Discard()
{
    if (m_temp.empty())
        return;
    ::unlink(m_temp.c_str());
    ForgetTemporary(std::exchange(m_slot, -1));
    m_temp.clear();
}

Status ReplaceFile(const std::string& path, const std::string& word,
                   const std::function<Status(ByteWriter&)>& write, const std::atomic<bool>* cancel)
{
    StagedFile staged;
    if (Status s = StageFile(path, word, write, cancel, staged); !s)
        return s;
    return staged.Commit();
}

}  // namespace imaging
