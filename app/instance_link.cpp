// SPDX-License-Identifier: GPL-3.0-or-later
// One window per desktop session: the socket, the lock and the message.
#include "app/instance_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace instance {

namespace {

// The first field of a message. Decode compares it whole, so a program with a different header
// gets no "yes" and opens its own window.
constexpr std::string_view kHeader = "rodivivaz-open 1";
// The complete answer. Its length is also the limit when the client reads, so a longer answer
// fails.
constexpr std::string_view kYes = "yes\n";

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    // A steady clock is not moved by changes of the system time. The result stops at 0, because
    // poll takes a negative timeout as waiting without end.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until `fd` has `events` or the deadline passes; false on the deadline or an error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // The time left is worked out anew on each round, so signals do not stretch the deadline.
        // poll also returns for a hang-up or an error on the socket; true then just means that the
        // following send or recv will not wait and will report it.
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// `fd` has to be non-blocking: a blocking send of a long message could wait inside the call, past
// the deadline.
bool WriteAll(int fd, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error; without it SIGPIPE would
        // end the program. A send may take part of the bytes, and the rest goes in the next round.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Reads to the end of the stream, at most `limit` bytes; false on the deadline, an error or
// more than `limit`.
bool ReadAll(int fd, std::string& out, std::size_t limit, Clock::time_point deadline)
{
    char buffer[65536];
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Tested before appending, so `out` does not grow past `limit`. Exactly `limit` bytes are
        // accepted, provided the stream ends there.
        if (out.size() + size_t(n) > limit)
            return false;
        out.append(buffer, size_t(n));
    }
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, so at least one of the zero bytes set above
    // remains to end the string.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A folder of this user's alone: made with mode 0700, or there already as a real folder owned
// by this user that no one else may enter.
bool PrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is refused even if it leads to a proper
    // folder. A mode of 0750 fails as well: 0750 & 077 is 050.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// A display name as a file name: ":0" and ":0.0" (its first screen) -> "_0", "wayland-0" stays.
std::string FileNameOf(std::string_view display)
{
    // Only a dot after the last colon starts a screen number, so dots in a host name stay:
    // "host.lan:10.0" becomes "host.lan:10" and then "host.lan_10". A slash turns into "_" below,
    // which keeps the name inside the folder.
    if (const size_t colon = display.rfind(':'); colon != std::string_view::npos)
        if (const size_t dot = display.find('.', colon); dot != std::string_view::npos)
            display = display.substr(0, dot);
    std::string name;
    for (const char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        name += plain ? c : '_';
    }
    return name.substr(0, 64);
}

// What one handover to the main thread comes to: taken, or given up by the thread that waits.
struct Taking {
    // Guards the three flags. Both threads hold the object through a shared_ptr, since either may
    // be the last to use it. `answered` and `abandoned` are not both set: whichever side gets the
    // mutex first decides.
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool taken = false;
    bool abandoned = false;
};

}  // namespace

std::string Encode(const Handover& handover)
{
    std::string message(kHeader);
    // Appended as a character, because a "\0" literal would add nothing. Every field ends with a
    // zero byte, even an empty startup id, and that lets Decode notice a message cut short.
    message += '\0';
    message += handover.startupId;
    message += '\0';
    for (const std::string& path : handover.paths) {
        message += path;
        message += '\0';
    }
    return message;
}

std::optional<Handover> Decode(std::string_view bytes)
{
    if (bytes.size() > kMaxMessageBytes)
        return std::nullopt;
    std::vector<std::string_view> fields;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;  // a field without its end: cut short
        if (fields.size() > kMaxPaths + 2)
            return std::nullopt;
        fields.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    // The count is tested first, as size() - 2 would wrap round for fewer than two fields. Two
    // fields are enough: a handover without paths is valid.
    if (fields.size() < 2 || fields.size() - 2 > kMaxPaths || fields[0] != kHeader ||
        fields[1].size() > kMaxStartupIdBytes)
        return std::nullopt;
    Handover handover;
    for (const char c : fields[1])
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
    handover.startupId = std::string(fields[1]);
    for (size_t i = 2; i < fields.size(); ++i) {
        const std::string_view path = fields[i];
        if (path.empty() || path.front() != '/' || path.size() > kMaxPathBytes)
            return std::nullopt;
        handover.paths.emplace_back(path);
    }
    return handover;
}

std::string SessionSocketPath()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    // An empty variable counts as unset, and Wayland wins when both are set, so programs started
    // in one session arrive at the same name.
    const std::string display = wayland && *wayland ? wayland : x11 && *x11 ? x11 : "";
    if (display.empty())
        return {};
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        folder = std::string(runtime) + "/rodivivaz";
    else
        folder = "/tmp/rodivivaz-" + std::to_string(getuid());
    // An empty result makes HandOverOrListen return Alone, so without a private folder the program
    // still runs, unshared.
    if (!PrivateFolder(folder))
        return {};
    const std::string path = folder + "/window-" + FileNameOf(display);
    sockaddr_un address;
    return MakeAddress(path, address) ? path : std::string();
}

std::optional<std::vector<std::string>> AbsoluteArguments(int argc, char** argv)
{
    std::string cwd;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A single option or empty argument rejects the whole list. No arguments at all give an
        // empty list, which is not the same as nullopt.
        if (argument.empty() || argument.front() == '-')
            return std::nullopt;
        if (argument.front() == '/') {
            paths.push_back(argument);
            continue;
        }
        // The paths are meant for another process with its own current folder, hence absolute. The
        // folder is fetched once, at the first relative argument. In "/" no second slash is added:
        // "a.jpg" becomes "/a.jpg".
        if (cwd.empty()) {
            char buffer[PATH_MAX];
            if (!getcwd(buffer, sizeof buffer))
                return std::nullopt;
            cwd = buffer;
        }
        paths.push_back(cwd + (cwd.back() == '/' ? "" : "/") + argument);
    }
    return paths;
}

Link::Link(std::string socketPath, Timeouts timeouts)
    : m_socketPath(std::move(socketPath)), m_timeouts(timeouts)
{
}

Link::~Link()
{
    // The socket goes before the lock, so a start that was waiting for the lock finds either a
    // live window or no socket.
    Stop();
    ReleaseLock();
}

bool Link::TakeLock()
{
    // O_CLOEXEC matters for the lock: a child program that inherited the descriptor would keep it
    // held.
    m_lockFd =
        open((m_socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0)
        return false;
    const auto deadline = Clock::now() + m_timeouts.lock;
    // flock has no timeout of its own, so it is tried without waiting every 10 ms until the
    // deadline.
    while (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
            close(m_lockFd);
            m_lockFd = -1;
            return false;
        }
        usleep(10000);
    }
    return true;
}

void Link::ReleaseLock()
{
    if (m_lockFd >= 0)
        close(m_lockFd);  // and with it the lock
    m_lockFd = -1;
}

// The lock covers the whole step from looking for a window to listening, so two starts at once
// cannot both find none. It is released on every return but Serving, where the caller still holds
// it and later starts wait in TakeLock until ReleaseLock.
Link::Outcome Link::HandOverOrListen(const Handover& handover)
{
    sockaddr_un address;
    if (!MakeAddress(m_socketPath, address) || !TakeLock())
        return Outcome::Alone;
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (client < 0) {
        ReleaseLock();
        return Outcome::Alone;
    }
    // A Unix-domain connect does not wait: it is made, refused, or the queue is full.
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // One deadline covers sending and the answer. The shutdown marks the end of the message;
        // without it the other side would go on reading until its own time ran out.
        const auto deadline = Clock::now() + m_timeouts.answer;
        std::string answer;
        const bool yes = WriteAll(client, Encode(handover), deadline) &&
                         shutdown(client, SHUT_WR) == 0 &&
                         ReadAll(client, answer, kYes.size(), deadline) && answer == kYes;
        close(client);
        ReleaseLock();
        return yes ? Outcome::Delivered : Outcome::Alone;
    }
    // Saved at once, since close may change errno.
    const int error = errno;
    close(client);
    if (error != ECONNREFUSED && error != ENOENT) {
        ReleaseLock();
        return Outcome::Alone;  // there, but not taking connections
    }
    // No one listens: a socket left by a window that crashed is removed.
    unlink(m_socketPath.c_str());
    // Under the lock no other start can have put a new socket here between the unlink and bind,
    // which would fail on an existing name.
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The folder keeps others out; the socket's own mode says the same.
    const bool bound =
        m_listenFd >= 0 &&
        bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        chmod(m_socketPath.c_str(), 0600) == 0;
    // Connections are refused until listen is called, so the mode is set before the first can
    // arrive. Up to about 16 then wait in the queue.
    if (!bound || listen(m_listenFd, 16) != 0) {
        if (m_listenFd >= 0)
            close(m_listenFd);
        m_listenFd = -1;
        ReleaseLock();
        return Outcome::Alone;
    }
    return Outcome::Serving;
}

void Link::Serve(Post post, Take take)
{
    // Does nothing without a listening socket or when already running. The pipe is made last, so
    // the other refusals leave no descriptors behind.
    if (m_listenFd < 0 || m_thread.joinable() || pipe2(m_wakeFds, O_CLOEXEC) != 0)
        return;
    m_post = std::move(post);
    m_take = std::move(take);
    m_thread = std::thread([this] {
        for (;;) {
            pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Looked at before the listening socket, so Stop takes precedence over connections
            // still waiting. These are answered one after another on this single thread.
            if (p[1].revents)
                return;
            const int connection = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Answer(connection);
            close(connection);
        }
    });
}

void Link::Answer(int connection)
{
    // Only this user's own programs are heard (the folder's mode says so already).
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
        return;
    // accept4 was not asked for a non-blocking socket, and the deadlines in ReadAll and WriteAll
    // depend on one.
    fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) | O_NONBLOCK);
    std::string message;
    if (!ReadAll(connection, message, kMaxMessageBytes, Clock::now() + m_timeouts.read))
        return;
    std::optional<Handover> handover = Decode(message);
    if (!handover)
        return;
    auto taking = std::make_shared<Taking>();
    // The job carries copies of m_take and `taking` and does not use `this`, so it may still run
    // after the Link is gone.
    m_post([taking, take = m_take, handover = std::move(*handover)]() mutable {
        std::lock_guard<std::mutex> lock(taking->mutex);
        if (taking->abandoned)
            return;
        // Run with the mutex held: if the wait below times out meanwhile, it cannot return before
        // take has finished, and then sees its result. The client is thus not refused files that
        // were in fact taken.
        taking->taken = take(std::move(handover));
        taking->answered = true;
        taking->done.notify_all();
    });
    bool taken = false;
    {
        std::unique_lock<std::mutex> lock(taking->mutex);
        taking->done.wait_for(lock, m_timeouts.take, [&] { return taking->answered; });
        // From here a job that has not started yet drops the files. The client gets no "yes" and
        // opens them itself, so they do not appear twice.
        taking->abandoned = !taking->answered;
        taken = taking->taken;
    }
    if (taken)
        WriteAll(connection, kYes, Clock::now() + m_timeouts.read);
}

void Link::Stop()
{
    // The byte wakes the poll in Serve. An Answer in progress is finished first, so join can last
    // as long as its timeouts; the pipe is closed afterwards because the thread still polls it. A
    // second call finds nothing left to do.
    if (m_thread.joinable()) {
        const char wake = 1;
        (void)!write(m_wakeFds[1], &wake, 1);
        m_thread.join();
    }
    for (int& fd : m_wakeFds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    if (m_listenFd >= 0) {
        // Removed first: a start that comes now finds no socket and opens a window itself.
        unlink(m_socketPath.c_str());
        close(m_listenFd);
        m_listenFd = -1;
    }
}

}  // namespace instance
