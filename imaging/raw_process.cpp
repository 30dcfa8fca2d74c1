// SPDX-License-Identifier: GPL-3.0-or-later
// The raw decoder process: started with posix_spawn (never a fork that goes on running our
// code, which would meet locks other threads held at the fork), its file handed over in a
// memory file, its questions and its picture on a socket.
//
// The conversation on the socket, in this machine's byte order:
//   parent:  'G'                            the memory file is whole (it is filled while the
//                                           decoder starts)
//   decoder: 'S', width u32, height u32     the picture's upright size, once known (only when
//   parent:  width u32, height u32          asked to): the size the caller will make of it
//   decoder: 'R', code u64, message part, has-picture u8, and with a picture width u32,
//            height u32, source width u32, source height u32, has-alpha u8, the RGB rows, the
//            alpha plane; then the ICC profile, EXIF, XMP and note parts (a part: length u64,
//            bytes); then nothing more: it ends
// The parent trusts none of it: every length is checked against its limit before anything is
// allocated for it.
#include "imaging/raw_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/codecs.h"

extern char** environ;

// OpenMP's runtime, which LibRaw brings: the decoder sets its team's size.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace imaging {

namespace {

constexpr const char* kProgramName = "rodivivaz-raw-decoder";
// The decoder's end of the socket.
constexpr int kChannelFd = 3;
// The conversation's form: a decoder of another build (of a build folder half rebuilt) refuses
// to talk rather than waiting for words that never come.
constexpr const char* kProtocol = "--protocol=1";
constexpr char kGo = 'G';
constexpr char kQuestion = 'S';
constexpr char kResult = 'R';
// What the parent accepts of the decoder's words: a message, and each metadata part.
constexpr uint64_t kMaxMessage = 64 * 1024;
constexpr uint64_t kMaxPart = 64ull << 20;

std::mutex g_hookMutex;
std::string g_programForTesting;
std::atomic<int> g_running{0};
std::atomic<pid_t> g_lastProcess{0};

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Moves `fd` above the descriptors the decoder gets its own at (0 to 3), so that placing one
// there never overwrites another before it is placed. Close-on-exec stays.
bool AboveChannel(Fd& fd)
{
    if (fd.Get() > kChannelFd)
        return true;
    const int moved = fcntl(fd.Get(), F_DUPFD_CLOEXEC, kChannelFd + 1);
    if (moved < 0)
        return false;
    fd.Reset(moved);
    return true;
}

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path, size_t(n));
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// --- The decoder's side --------------------------------------------------------------------

// What the decoder says, gathered and sent in one piece; the rows go out as they are.
class Message {
public:
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    void U32(uint32_t value) { Add(&value, sizeof value); }
    void U64(uint64_t value) { Add(&value, sizeof value); }
    void Part(const void* data, size_t size)
    {
        U64(size);
        Add(data, size);
    }
    bool Send(int fd)
    {
        const bool ok = WriteAll(fd, m_bytes.data(), m_bytes.size());
        m_bytes.clear();
        return ok;
    }

private:
    void Add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> m_bytes;
};

bool SendResult(int fd, const Status& status, const Image& image)
{
    Message m;
    m.Byte(uint8_t(kResult));
    m.U64(uint64_t(status.Code()));
    m.Part(status.Message().data(), std::min<size_t>(status.Message().size(), kMaxMessage));
    const bool picture = status && image.IsValid();
    m.Byte(picture ? 1 : 0);
    if (picture) {
        m.U32(image.Width());
        m.U32(image.Height());
        m.U32(image.SourceWidth());
        m.U32(image.SourceHeight());
        m.Byte(image.HasAlpha() ? 1 : 0);
        if (!m.Send(fd) || !WriteAll(fd, image.Pixels(), image.RowBytes() * image.Height()) ||
            (image.HasAlpha() &&
             !WriteAll(fd, image.AlphaRow(0), size_t{image.Width()} * image.Height())))
            return false;
    }
    const Metadata& meta = image.Meta();
    for (const auto* part : {&meta.iccProfile, &meta.exif, &meta.xmp})
        m.Part(part->data(), part->size());
    m.Part(meta.note.data(), meta.note.size());
    return m.Send(fd);
}

bool ReadAll(int fd, void* out, size_t size)
{
    char* at = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// --- The parent's side ---------------------------------------------------------------------

// The parent's end of the socket: reads exactly what it asks for, or fails when the decoder's
// end closes or the decode is given up.
class Channel {
public:
    enum class Got { Ok, Ended, Cancelled };

    Channel(int fd, const DecodeOptions& opt) : m_fd(fd), m_opt(opt) {}

    Got Read(void* out, size_t size)
    {
        auto* at = static_cast<uint8_t*>(out);
        while (size > 0) {
            if (m_at == m_end) {
                if (const Got wait = Wait(); wait != Got::Ok)
                    return wait;
                // Large reads (the rows) go straight to their place.
                uint8_t* into = size >= sizeof m_buffer ? at : m_buffer;
                const size_t room = size >= sizeof m_buffer ? size : sizeof m_buffer;
                const ssize_t n = recv(m_fd, into, room, 0);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (n <= 0)
                    return Got::Ended;
                if (into == at) {
                    at += n;
                    size -= size_t(n);
                    continue;
                }
                m_at = 0;
                m_end = size_t(n);
            }
            const size_t n = std::min(size, m_end - m_at);
            std::memcpy(at, m_buffer + m_at, n);
            m_at += n;
            at += n;
            size -= n;
        }
        return Got::Ok;
    }
    template <class T> Got Read(T& value) { return Read(&value, sizeof value); }

    // A part of at most `limit` bytes; a longer one is garbled (Ended with `garbled`).
    template <class Bytes> Got Part(Bytes& out, uint64_t limit, bool& garbled)
    {
        uint64_t size = 0;
        if (const Got got = Read(size); got != Got::Ok)
            return got;
        if (size > limit) {
            garbled = true;
            return Got::Ended;
        }
        out.resize(size_t(size));
        return Read(out.data(), out.size());
    }

private:
    Got Wait()
    {
        for (;;) {
            if (m_opt.IsCancelled())
                return Got::Cancelled;
            pollfd p = {m_fd, POLLIN, 0};
            const int n = poll(&p, 1, 20);
            if (n > 0)
                return Got::Ok;
            if (n < 0 && errno != EINTR)
                return Got::Ended;
        }
    }

    int m_fd;
    const DecodeOptions& m_opt;
    uint8_t m_buffer[64 * 1024];
    size_t m_at = 0, m_end = 0;
};

// The decoder's process until it is waited for: killed first when the decode is given up or
// its words make no sense.
class Decoder {
public:
    explicit Decoder(pid_t pid) : m_pid(pid)
    {
        g_running.fetch_add(1);
        g_lastProcess.store(pid);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder()
    {
        if (!m_waited) {
            kill(m_pid, SIGKILL);
            Wait(nullptr);
        }
    }

    void Kill() { kill(m_pid, SIGKILL); }

    // Waits for the process to end (a stop meanwhile kills it); false when its end is not
    // known (another part of the program waited for it).
    bool Wait(const DecodeOptions* opt)
    {
        long pause = 50 * 1000;  // nanoseconds, doubled up to 20 ms
        for (;;) {
            const pid_t done = waitpid(m_pid, &m_status, WNOHANG);
            if (done == m_pid)
                break;
            if (done < 0 && errno != EINTR) {
                m_known = false;
                break;
            }
            if (opt && opt->IsCancelled())
                kill(m_pid, SIGKILL);
            const timespec wait = {0, pause};
            nanosleep(&wait, nullptr);
            pause = std::min(pause * 2, 20l * 1000 * 1000);
        }
        m_waited = true;
        g_running.fetch_sub(1);
        return m_known;
    }

    bool EndedWell() const { return m_known && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }

    std::string HowItEnded() const
    {
        if (!m_known)
            return "its end is unknown";
        if (WIFSIGNALED(m_status)) {
            const int signal = WTERMSIG(m_status);
            const char* name = sigabbrev_np(signal);
            return "signal " + std::to_string(signal) + (name ? std::string(", SIG") + name : "");
        }
        return "exit status " + std::to_string(WEXITSTATUS(m_status));
    }

private:
    pid_t m_pid;
    int m_status = 0;
    bool m_known = true;
    bool m_waited = false;
};

Status Fail(ErrorCode code, const std::string& what)
{
    return Status::Fail(code, "raw: " + what);
}

Status Stopped(const Decoder& decoder)
{
    return Fail(ErrorCode::Corrupt,
                "the decoder stopped on this file (" + decoder.HowItEnded() + ")");
}

// Reads the decoder's result after its kind byte.
Status ReadResult(Channel& channel, const DecodeOptions& opt, Image& out, bool& garbled,
                  Channel::Got& got)
{
    uint64_t code = 0;
    std::string message;
    uint8_t picture = 0;
    if ((got = channel.Read(code)) != Channel::Got::Ok ||
        (got = channel.Part(message, kMaxMessage, garbled)) != Channel::Got::Ok ||
        (got = channel.Read(picture)) != Channel::Got::Ok)
        return Status::Ok();
    if (code > uint64_t(ErrorCode::Invalid) || (code == 0) != (picture == 1) || picture > 1) {
        garbled = true;
        return Status::Ok();
    }
    if (picture) {
        uint32_t width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
        uint8_t alpha = 0;
        if ((got = channel.Read(width)) != Channel::Got::Ok ||
            (got = channel.Read(height)) != Channel::Got::Ok ||
            (got = channel.Read(sourceWidth)) != Channel::Got::Ok ||
            (got = channel.Read(sourceHeight)) != Channel::Got::Ok ||
            (got = channel.Read(alpha)) != Channel::Got::Ok)
            return Status::Ok();
        if (alpha > 1) {
            garbled = true;
            return Status::Ok();
        }
        // The decoder keeps to the caller's pixel cap; a picture past it is not taken.
        if (Status s = out.Allocate(width, height, alpha != 0, opt.maxPixels); !s) {
            if (s.Code() == ErrorCode::OutOfMemory)
                return s;
            garbled = true;
            return Status::Ok();
        }
        out.SetSourceSize(sourceWidth, sourceHeight);
        if ((got = channel.Read(out.Pixels(), out.RowBytes() * height)) != Channel::Got::Ok ||
            (alpha &&
             (got = channel.Read(out.AlphaRow(0), size_t{width} * height)) != Channel::Got::Ok))
            return Status::Ok();
    }
    Metadata& meta = out.Meta();
    for (auto* part : {&meta.iccProfile, &meta.exif, &meta.xmp})
        if ((got = channel.Part(*part, kMaxPart, garbled)) != Channel::Got::Ok)
            return Status::Ok();
    if ((got = channel.Part(meta.note, kMaxMessage, garbled)) != Channel::Got::Ok)
        return Status::Ok();
    if (code != 0)
        return Status::Fail(ErrorCode(code), message);
    return Status::Ok();
}

// The memory file of the decoder's standard input.
Status MemoryFile(Fd& fd)
{
    fd.Reset(memfd_create("raw-file", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.Get() < 0 || !AboveChannel(fd))
        return Fail(ErrorCode::Io,
                    std::string("no memory file for the decoder: ") + std::strerror(errno));
    return Status::Ok();
}

// The file's bytes into the memory file, sealed then: the decoder maps it and trusts its size.
Status FillMemoryFile(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(errno == ENOSPC ? ErrorCode::OutOfMemory : ErrorCode::Io,
                        std::string("cannot hand the file to the decoder: ") +
                            std::strerror(errno));
        data += n;
        size -= size_t(n);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return Status::Ok();
}

// Starts the decoder: the file at descriptor 0, the socket at 3, nothing else open (the
// standard output and error go nowhere: the library's words would garble the program's).
Status Start(const std::string& program, const std::vector<std::string>& args, int file, int socket,
             pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#ifndef RODIVIVAZ_SANITIZED
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#endif  // the sanitizers' reports of the decoder stay on the program's standard error
    posix_spawn_file_actions_adddup2(&actions, socket, kChannelFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
    // Its own process group (a Ctrl-C at the terminal stops the program, which ends its
    // decoders), no signal blocked or ignored as the parent's threads may have them.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // LibRaw's threads wait for their next work asleep rather than spinning: several decoders at
    // once each take their team of threads, and spinning teams of separate processes only take
    // the cores from each other (8 camera files on 15 workers: 1.11 s instead of 1.30 s, and a
    // third less processor time on one). A setting of the user's own stays.
    std::vector<char*> env;
    bool waitPolicy = false;
    for (char** e = environ; e && *e; ++e) {
        env.push_back(*e);
        waitPolicy = waitPolicy || std::strncmp(*e, "OMP_WAIT_POLICY=", 16) == 0;
    }
    static char passive[] = "OMP_WAIT_POLICY=PASSIVE";
    if (!waitPolicy)
        env.push_back(passive);
    env.push_back(nullptr);
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT || error == ENOTDIR)
        return Fail(ErrorCode::Io, "the raw decoder program is missing (" + program + ")");
    if (error != 0)
        return Fail(error == ENOMEM || error == EAGAIN ? ErrorCode::OutOfMemory : ErrorCode::Io,
                    "the raw decoder program cannot start (" + program + ": " +
                        std::strerror(error) + ")");
    return Status::Ok();
}

// The file the decoder reads: the bytes of `in`, copied into a memory file, or (when `in` is
// null) the open file `fileFd` itself, which the decoder maps (a file cut meanwhile ends the
// decoder, and fails that file alone).
Status DecodeInProcess(ByteReader* in, int fileFd, const DecodeOptions& opt, bool thumbnail,
                       Image& out)
{
    out.Clear();
    if (opt.IsCancelled())
        return Fail(ErrorCode::Cancelled, "decoding given up");
    std::string program;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        program = g_programForTesting;
    }
    if (program.empty())
        program = RawDecoderProgram();

    Fd file;
    if (!in)
        file.Reset(fcntl(fileFd, F_DUPFD_CLOEXEC, kChannelFd + 1));
    else if (Status s = MemoryFile(file); !s)
        return s;
    if (file.Get() < 0)
        return Fail(ErrorCode::Io,
                    std::string("cannot hand the file to the decoder: ") + std::strerror(errno));
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return Fail(ErrorCode::Io,
                    std::string("no socket for the decoder: ") + std::strerror(errno));
    Fd ours(ends[0]), theirs(ends[1]);
    if (!AboveChannel(theirs))
        return Fail(ErrorCode::Io,
                    std::string("no socket for the decoder: ") + std::strerror(errno));

    // LibRaw's team of threads: the cores shared among the decoders running at once.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = std::max(1, cores / (g_running.load() + 1));
    std::vector<std::string> args = {
        kProtocol, "--max-pixels=" + std::to_string(opt.maxPixels),
        "--min=" + std::to_string(opt.minWidth) + "x" + std::to_string(opt.minHeight),
        "--threads=" + std::to_string(threads), "--parent=" + std::to_string(getpid())};
    if (thumbnail)
        args.push_back("--thumbnail");
    if (opt.wantedSize)
        args.push_back("--ask-size");
    if (!opt.applyOrientation)
        args.push_back("--stored-orientation");

    pid_t pid = 0;
    if (Status s = Start(program, args, file.Get(), theirs.Get(), pid); !s)
        return s;
    Decoder decoder(pid);
    theirs.Reset(-1);
    // The copy goes on while the decoder's program loads.
    if (in)
        if (Status s = FillMemoryFile(file.Get(), in->Data() + in->Position(), in->Remaining()); !s)
            return s;  // the decoder is killed and waited for
    file.Reset(-1);
    const char go = kGo;
    WriteAll(ours.Get(), &go, 1);  // a decoder that went away is seen below

    Channel channel(ours.Get(), opt);
    bool garbled = false;
    Status result;
    Channel::Got got = Channel::Got::Ok;
    int questions = 0;  // the development asks once; a few more are nonsense
    for (;;) {
        char kind = 0;
        if ((got = channel.Read(kind)) != Channel::Got::Ok)
            break;
        if (kind == kQuestion && opt.wantedSize && ++questions <= 4) {
            uint32_t size[2] = {0, 0}, need[2] = {0, 0};
            if ((got = channel.Read(size)) != Channel::Got::Ok)
                break;
            opt.wantedSize(size[0], size[1], need[0], need[1]);
            WriteAll(ours.Get(), need, sizeof need);  // a decoder that went away is seen below
            continue;
        }
        if (kind != kResult) {
            garbled = true;
            break;
        }
        result = ReadResult(channel, opt, out, garbled, got);
        // Then it ends: its end of the socket closes once it has let go of its memory.
        uint8_t more = 0;
        if (got == Channel::Got::Ok && !garbled) {
            const Channel::Got after = channel.Read(more);
            if (after == Channel::Got::Ok)
                garbled = true;
            else if (after == Channel::Got::Cancelled)
                got = after;
        }
        break;
    }
    if (got == Channel::Got::Cancelled || opt.IsCancelled()) {
        decoder.Kill();
        decoder.Wait(nullptr);
        out.Clear();
        return Fail(ErrorCode::Cancelled, "decoding given up");
    }
    if (garbled) {
        decoder.Kill();
        decoder.Wait(nullptr);
        out.Clear();
        return Fail(ErrorCode::Corrupt, "the decoder's answer makes no sense");
    }
    const bool complete = got == Channel::Got::Ok;
    ours.Reset(-1);  // a decoder still writing ends now
    const bool known = decoder.Wait(&opt);
    if (opt.IsCancelled()) {
        out.Clear();
        return Fail(ErrorCode::Cancelled, "decoding given up");
    }
    if (!complete || (known && !decoder.EndedWell())) {
        out.Clear();
        return Stopped(decoder);
    }
    if (!result)
        out.Clear();
    return result;
}

struct DecoderArgs {
    bool protocol = false;
    bool thumbnail = false;
    bool askSize = false;
    int threads = 0;
    pid_t parent = 0;
    DecodeOptions options;
};

bool ParseArgs(int argc, char** argv, DecoderArgs& args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name, std::string& out) {
            const size_t n = std::strlen(name);
            if (arg.compare(0, n, name) != 0)
                return false;
            out = arg.substr(n);
            return true;
        };
        std::string v;
        char* end = nullptr;
        if (arg == kProtocol) {
            args.protocol = true;
        } else if (arg == "--thumbnail") {
            args.thumbnail = true;
        } else if (arg == "--ask-size") {
            args.askSize = true;
        } else if (arg == "--stored-orientation") {
            args.options.applyOrientation = false;
        } else if (value("--max-pixels=", v)) {
            args.options.maxPixels = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end)
                return false;
        } else if (value("--min=", v)) {
            unsigned long w = std::strtoul(v.c_str(), &end, 10);
            if (*end != 'x')
                return false;
            unsigned long h = std::strtoul(end + 1, &end, 10);
            if (*end || w > UINT32_MAX || h > UINT32_MAX)
                return false;
            args.options.minWidth = uint32_t(w);
            args.options.minHeight = uint32_t(h);
        } else if (value("--threads=", v)) {
            args.threads = int(std::strtol(v.c_str(), &end, 10));
            if (v.empty() || *end)
                return false;
        } else if (value("--parent=", v)) {
            args.parent = pid_t(std::strtol(v.c_str(), &end, 10));
            if (v.empty() || *end)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

Status DecodeRaw(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return DecodeInProcess(&in, -1, opt, false, out);
}

Status DecodeRawThumbnail(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return DecodeInProcess(&in, -1, opt, true, out);
}

Status DecodeRawFile(int fd, const DecodeOptions& opt, bool thumbnail, Image& out)
{
    return DecodeInProcess(nullptr, fd, opt, thumbnail, out);
}

std::string RawDecoderProgram()
{
    static const std::string program = [] {
        const std::string folder = ProgramFolder();
        const std::string beside = folder + "/" + kProgramName;
        if (access(beside.c_str(), X_OK) == 0)
            return beside;
        return std::filesystem::path(folder + "/../lib/rodivivaz/" + kProgramName)
            .lexically_normal()
            .string();
    }();
    return program;
}

void SetRawDecoderForTesting(const std::string& program)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_programForTesting = program;
}

int RawDecodersRunning()
{
    return g_running.load();
}

pid_t LastRawDecoderProcess()
{
    return g_lastProcess.load();
}

int RawDecoderMain(int argc, char** argv)
{
    DecoderArgs args;
    if (!ParseArgs(argc, argv, args) || !args.protocol) {
        std::fprintf(stderr, "%s is started by the program to read camera raw files\n", argv[0]);
        return 2;
    }
    // Ends with the thread that started it, whatever ends that; one whose parent is gone
    // already has nobody to answer.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (args.parent != 0 && getppid() != args.parent)
        return 3;
    signal(SIGPIPE, SIG_IGN);
    if (args.threads > 0 && omp_set_num_threads)
        omp_set_num_threads(args.threads);
    // The makers refused in the program's own process are read here: a fault of the library on
    // their files ends this process only.
    LetRefusedRawMakersThrough();

    char go = 0;
    struct stat st;
    if (!ReadAll(kChannelFd, &go, 1) || go != kGo || fstat(0, &st) != 0)
        return 3;
    const size_t size = size_t(st.st_size);
    static const uint8_t empty = 0;
    const uint8_t* data = &empty;
    if (size > 0) {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, 0, 0);
        if (mapped == MAP_FAILED)
            return 3;
        data = static_cast<const uint8_t*>(mapped);
    }
    if (args.askSize) {
        args.options.wantedSize = [](uint32_t width, uint32_t height, uint32_t& needWidth,
                                     uint32_t& needHeight) {
            Message m;
            m.Byte(uint8_t(kQuestion));
            m.U32(width);
            m.U32(height);
            uint32_t need[2] = {0, 0};
            if (!m.Send(kChannelFd) || !ReadAll(kChannelFd, need, sizeof need))
                _exit(3);  // nobody to decode for
            needWidth = need[0];
            needHeight = need[1];
        };
    }
    ByteReader in(data, size);
    Image image;
    const Status status = args.thumbnail ? DecodeRawThumbnailHere(in, args.options, image)
                                         : DecodeRawHere(in, args.options, image);
    return SendResult(kChannelFd, status, image) ? 0 : 3;
}

}  // namespace imaging
