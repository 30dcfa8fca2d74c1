// SPDX-License-Identifier: GPL-3.0-or-later
// One window per desktop session: a second start of the program hands its files to the window
// that is open already, over a Unix-domain socket only this user can reach. No wxWidgets here:
// the program uses it before the toolkit starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace instance {

// What a second start hands over: absolute paths as the file system's bytes, and the desktop's
// start-up id (for the window to come to the front with the user's click time), if any.
struct Handover {
    std::vector<std::string> paths;
    std::string startupId;
    bool operator==(const Handover& other) const
    {
        return paths == other.paths && startupId == other.startupId;
    }
};

// The message's bounds: anything larger is refused whole.
constexpr std::size_t kMaxMessageBytes = 16u << 20;
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxPaths = 100000;
constexpr std::size_t kMaxStartupIdBytes = 256;

// The message: a header line, the start-up id, then each path, every field ending in a NUL.
std::string Encode(const Handover& handover);
// The message read back; nothing when it is not one (wrong header, a field that is not ended,
// a relative or over-long path, a start-up id with other than printable ASCII, too large).
std::optional<Handover> Decode(std::string_view bytes);

// The socket of this user's window on this display: in $XDG_RUNTIME_DIR/rodivivaz, else in
// /tmp/rodivivaz-<uid> (made with mode 0700, refused when it is not this user's own, private
// folder). Empty when no such place can be had, or there is no display to name.
std::string SessionSocketPath();

// The arguments of a start as absolute paths, relative ones taken from the working folder;
// nothing (no handing over) when an argument is an option (starts with '-').
std::optional<std::vector<std::string>> AbsoluteArguments(int argc, char** argv);

struct Timeouts {
    // How long a start waits for another that is still opening its window.
    std::chrono::milliseconds lock{8000};
    // How long a start waits for the open window's answer (a frozen window gives none).
    std::chrono::milliseconds answer{2500};
    // How long the window reads one message, and waits for its main thread to take the files.
    std::chrono::milliseconds read{1000};
    std::chrono::milliseconds take{1500};
};

class Link {
public:
    // `socketPath` empty: a link that never hands over nor serves.
    explicit Link(std::string socketPath, Timeouts timeouts = {});
    // Stops serving, removes the socket it made and releases the lock.
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    enum class Outcome {
        Delivered,  // the open window took the files: this start ends here
        Serving,    // no window answers here: this start opens the window and serves (Serve)
        Alone,      // a window is there but does not answer, or no socket can be had
    };
    // Takes the lock (waiting while another start opens its window), then hands `handover` to
    // the window that listens, or, when none does (no socket, or a dead one left by a crash),
    // listens itself. The lock is kept when serving, until ReleaseLock.
    Outcome HandOverOrListen(const Handover& handover);

    // Lets other starts in: call once the window can take files.
    void ReleaseLock();

    // Runs a task on the program's main thread, later.
    using Post = std::function<void(std::function<void()>)>;
    // Takes a handover on the main thread; false when there is no window to take it.
    using Take = std::function<bool(Handover)>;
    // After Serving: answers other starts on a thread of its own. Each message is read within
    // the read timeout and given to `take` through `post`; a start is told yes only once `take`
    // has said so within the take timeout (a handover not taken in time is dropped, and the
    // start opens a window of its own).
    void Serve(Post post, Take take);
    // Ends serving (joins the thread) and removes the socket.
    void Stop();

    const std::string& SocketPath() const { return m_socketPath; }

private:
    bool TakeLock();
    void Answer(int connection);

    std::string m_socketPath;
    Timeouts m_timeouts;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    Post m_post;
    Take m_take;
    std::thread m_thread;
};

}  // namespace instance
