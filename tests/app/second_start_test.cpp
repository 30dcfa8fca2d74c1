// SPDX-License-Identifier: GPL-3.0-or-later
// A second start of the program: its message, its socket, and its files reaching the window.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "app/instance_link.h"
#include "app/second_start.h"
#include "core/item.h"
#include "core/item_list.h"
#include "support/test_data.h"
#include "support/window_test.h"

namespace fs = std::filesystem;
using instance::Handover;
using instance::Link;
using LinkOutcome = instance::Link::Outcome;
using namespace std::chrono_literals;

namespace {

// Short timeouts, so that a start that gets no answer gives up quickly here.
instance::Timeouts Quick()
{
    // These limits fit together: a second start has to sit through the 300 ms that one test holds
    // the lock, and a start that gets no answer has to give up within the 1500 ms that two tests
    // allow.
    instance::Timeouts t;
    t.lock = 2000ms;
    t.answer = 800ms;
    t.read = 300ms;
    t.take = 400ms;
    return t;
}

// A socket of the test's own, for a raw peer.
int Connect(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy adds no terminator of its own. The zeroed address supplies it, which is why one
    // byte of sun_path is held back.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
// A socket bound at `path` that listens (or only leaves its file behind, as a crash does).
int Bind(const std::string& path, bool listening)
{
    // The file at `path` is made by bind and stays after the descriptor is closed, which is how a
    // crashed window's leftover is imitated.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Without listen a connect is refused at once. With it the kernel completes connections from
    // the queue although no one accepts them, so a peer gets through and then hears nothing.
    if (listening) {
        EXPECT_EQ(listen(fd, 4), 0);
    }
    return fd;
}

TEST(SecondStartMessage, CarriesAnyPathBytesAndRefusesWhatIsNotAHandover)
{
    // The second path holds bytes that are not UTF-8 and a line break, so neither a text
    // conversion nor splitting at lines would bring it back unchanged.
    const Handover handover{{"/photos/a b.jpg", "/photos/\xe9t\xe9\n2.png", "/x"}, "id_TIME42"};
    EXPECT_EQ(instance::Decode(instance::Encode(handover)), handover);
    EXPECT_EQ(instance::Decode(instance::Encode({{}, ""})), (Handover{{}, ""}));

    const std::string good = instance::Encode(handover);
    // Each field ends with a NUL, so adding a path and a NUL to this gives a complete message with
    // one path. The rows below use that to spoil one thing at a time.
    const std::string header = instance::Encode({{}, ""});  // header and an empty id
    // Encode does not check what it is given, so some rows can use it to build a message that
    // Decode must refuse. The limits are overstepped narrowly: "/" plus kMaxPathBytes letters is
    // one byte too long, and kMaxPaths + 1 is one path too many.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"nothing", ""},
        {"another header", "rodivivaz-run 1" + good.substr(good.find('\0'))},
        {"a field not ended", good.substr(0, good.size() - 1)},
        {"a relative path", header + "photos/a.jpg" + '\0'},
        {"an empty path", header + '\0'},
        {"a path too long", header + "/" + std::string(instance::kMaxPathBytes, 'a') + '\0'},
        {"an id with a blank", instance::Encode({{"/a"}, "id 1"})},
        {"an id with a control character", instance::Encode({{"/a"}, "id\x1b"})},
        {"too large", header + std::string(instance::kMaxMessageBytes, '/')},
        {"too many paths",
         instance::Encode({std::vector<std::string>(instance::kMaxPaths + 1, "/"), ""})},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(instance::Decode(r.bytes)) << r.what;
}

TEST(SecondStartMessage, PathsAreTakenFromTheWorkingFolderAndOptionsHandNothingOver)
{
    const fs::path folder = testsupport::MakeFolderForTest("args_");
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // which could otherwise leave the test with the wrong folder set.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    std::string a0 = "rodivivaz", a1 = "b c.jpg", a2 = "/abs/d.png", a3 = "sub/e.tif", a4 = "-x";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data()};
    // A count of 4 ends the arguments before "-x". The program's name in argv[0] is skipped, so
    // three paths come back, the relative ones joined to the folder and the absolute one
    // unchanged.
    const auto paths = instance::AbsoluteArguments(4, argv);
    fs::current_path(before);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (std::vector<std::string>{(folder / "b c.jpg").string(), "/abs/d.png",
                                                (folder / "sub/e.tif").string()}));
    // One option empties the whole result, although three usable paths stand before it.
    EXPECT_FALSE(instance::AbsoluteArguments(5, argv));  // "-x" is no file of a file manager's
}

TEST(SecondStartSocket, LivesInTheUsersOwnFolderPerDisplay)
{
    const fs::path runtime = testsupport::MakeFolderForTest("rt_");
    // The environment is set anew on each call, because the socket's path is worked out from it.
    // WAYLAND_DISPLAY is removed so that DISPLAY alone decides the name.
    const auto pathWith = [&](const char* display) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display, 1);
        return instance::SessionSocketPath();
    };
    const char* display = std::getenv("DISPLAY");
    // A copy is kept because the setenv calls in pathWith may invalidate the pointer that getenv
    // returned.
    const std::string saved = display ? display : "";
    EXPECT_EQ(pathWith(":5"), (runtime / "rodivivaz/window-_5").string());
    EXPECT_EQ(pathWith(":5.0"), (runtime / "rodivivaz/window-_5").string());  // its screen 0
    // The colon becomes an underscore and the screen number is dropped, so ":5.1" after the host
    // ends up as "_5" and all screens of one display share a socket.
    EXPECT_EQ(pathWith("host.lan:5.1"), (runtime / "rodivivaz/window-host.lan_5").string());
    struct stat st {};
    // The folder exists by now because asking for the path creates it. The mask leaves only the
    // permission bits of st_mode, without the file type.
    ASSERT_EQ(stat((runtime / "rodivivaz").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(pathWith(""), "");  // no display: nothing to share
    // A folder others may enter is not used, nor a link put in its place.
    chmod((runtime / "rodivivaz").c_str(), 0755);
    EXPECT_EQ(pathWith(":5"), "");
    // This removes only an empty folder, which it still is: the calls above worked out paths but
    // bound no socket.
    fs::remove(runtime / "rodivivaz");
    fs::create_directory_symlink(runtime, runtime / "rodivivaz");
    EXPECT_EQ(pathWith(":5"), "");
    setenv("DISPLAY", saved.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
}

// What the serving thread was handed (it runs the tasks itself here), read by the test's thread.
class Taken {
public:
    // The true returned here is the answer that the files were taken, which the second start sees
    // as Delivered.
    bool Add(const Handover& handover)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handovers.push_back(handover);
        return true;
    }
    // Returns a copy made under the lock, so the test can compare it while the serving thread goes
    // on adding.
    std::vector<Handover> Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handovers;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Handover> m_handovers;
};

// Runs both starts inside one process, over a socket in a folder made for the test. First returns
// a link that is already serving and must be kept alive by the test, while Second makes a
// short-lived link and returns only its outcome.
class SecondStartLink : public testing::Test {
protected:
    // The socket's name is a single letter because sun_path has room for only about a hundred
    // bytes, folder included.
    void SetUp() override { m_socket = (testsupport::MakeFolderForTest("sl_") / "s").string(); }
    // The first start, serving; its main thread is stood in for by running each task at once.
    std::unique_ptr<Link> First(std::function<bool(Handover)> take)
    {
        auto link = std::make_unique<Link>(m_socket, Quick());
        // With no one listening yet, the empty handover has nowhere to go and this link becomes
        // the serving one.
        EXPECT_EQ(link->HandOverOrListen({}), LinkOutcome::Serving);
        link->Serve([](std::function<void()> task) { task(); }, std::move(take));
        // The lock is given up only after Serve, so that a start waiting for it finds someone who
        // answers.
        link->ReleaseLock();
        return link;
    }
    LinkOutcome Second(const Handover& handover)
    {
        Link link(m_socket, Quick());
        return link.HandOverOrListen(handover);
    }
    std::string m_socket;
};

TEST_F(SecondStartLink, TheFilesReachTheFirstStartWhichSaysSo)
{
    Taken taken;
    const auto first = First([&](Handover h) { return taken.Add(h); });
    struct stat st {};
    ASSERT_EQ(stat(m_socket.c_str(), &st), 0);
    // Only the owner may read or write the socket, and connecting needs write permission.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Handover one{{"/in/a.jpg", "/in/b c.png"}, "launch_TIME7"};
    const Handover two{{"/other/d.tif"}, ""};
    EXPECT_EQ(Second(one), LinkOutcome::Delivered);
    EXPECT_EQ(Second(two), LinkOutcome::Delivered);
    // No waiting is needed here: Delivered is reported only after the first start has taken the
    // files, so both handovers are already stored, in the order they were sent.
    EXPECT_EQ(taken.Get(), (std::vector<Handover>{one, two}));
    first->Stop();
    EXPECT_FALSE(fs::exists(m_socket));  // the next start serves
}

TEST_F(SecondStartLink, AStartOpensItsOwnWindowWhenTheFirstDoesNotTakeTheFiles)
{
    const struct {
        const char* what;
        std::function<void(std::function<void()>)> post;
        bool asked;  // whether the main thread is asked at all
    } cases[] = {
        {"no window to take them", [](std::function<void()> task) { task(); }, true},
        {"its main thread is frozen", [](std::function<void()>) {}, false},
    };
    // Both cases must end as Alone, by different ways: in one the main thread runs the task and
    // declines the files, in the other the task is dropped and never runs, so `take` is not
    // called.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The link lives for one round only. The next round binds the same path and expects to
        // serve again, so nothing of this one may remain.
        Link first(m_socket, Quick());
        ASSERT_EQ(first.HandOverOrListen({}), LinkOutcome::Serving);
        // Atomic, because it is set on the serving thread and read on the test's thread.
        std::atomic<bool> asked{false};
        first.Serve(c.post, [&](Handover) {
            asked = true;
            return false;
        });
        first.ReleaseLock();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Second({{"/a.jpg"}, ""}), LinkOutcome::Alone);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(SecondStartLink, ADeadSocketIsTakenOverAndAFrozenOneIsLeftAlone)
{
    // A window that crashed left its socket: no one listens there.
    close(Bind(m_socket, false));
    {
        // The inner block ends this link before Bind uses the same path below. Bind would fail if
        // the socket's file were still there.
        Link link(m_socket, Quick());
        EXPECT_EQ(link.HandOverOrListen({{"/a.jpg"}, ""}), LinkOutcome::Serving);
    }
    // A window that hangs: the connection is made, but no answer comes.
    const int frozen = Bind(m_socket, true);
    const auto start = std::chrono::steady_clock::now();
    // The connection succeeds here, so only the answer timeout of 800 ms ends the wait.
    EXPECT_EQ(Second({{"/a.jpg"}, ""}), LinkOutcome::Alone);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_TRUE(fs::exists(m_socket));  // still the frozen window's
    close(frozen);
}

TEST_F(SecondStartLink, AStartWaitsWhileTheFirstOpensItsWindow)
{
    Taken taken;
    Link first(m_socket, Quick());
    ASSERT_EQ(first.HandOverOrListen({}), LinkOutcome::Serving);  // keeps the lock
    // Second blocks until it has an outcome, so it runs on a thread of its own while this one
    // plays the first start.
    auto second = std::async(std::launch::async, [&] { return Second({{"/late.jpg"}, ""}); });
    // Still having no outcome after 300 ms shows that the second start neither gave up nor opened
    // a window of its own. The lock timeout of 2000 ms leaves it ample time to go on waiting.
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    first.Serve([](std::function<void()> task) { task(); },
                [&](Handover h) { return taken.Add(h); });
    first.ReleaseLock();
    EXPECT_EQ(second.get(), LinkOutcome::Delivered);
    EXPECT_EQ(taken.Get().size(), 1u);
}

TEST_F(SecondStartLink, HostilePeersAreRefusedAndTheNextStartIsStillHeard)
{
    Taken taken;
    const auto first = First([&](Handover h) { return taken.Add(h); });
    // Sends raw bytes and returns what comes back. A closed connection and a failed read both give
    // an empty string, which counts as a refusal.
    const auto answerTo = [&](const std::string& bytes, bool closeWriting) {
        const int fd = Connect(m_socket);
        EXPECT_GE(fd, 0);
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Closing the writing side marks the end of the message. Without it the server keeps
        // reading until its own 300 ms timeout.
        if (closeWriting)
            shutdown(fd, SHUT_WR);
        char answer[8] = {};
        const ssize_t n = recv(fd, answer, sizeof answer, 0);
        close(fd);
        return n > 0 ? std::string(answer, size_t(n)) : std::string();
    };
    const std::string header = instance::Encode({{}, ""});
    EXPECT_EQ(answerTo("open /etc/passwd; rm -rf ~\n", true), "");
    EXPECT_EQ(answerTo(header + "relative/path" + '\0', true), "");
    EXPECT_EQ(answerTo(header + "/a.jpg", false), "");  // never ends: read until the timeout
    // More than a message may hold: cut off, not stored.
    const int fd = Connect(m_socket);
    // 32 chunks of 1 MiB make 32 MiB in all. The server closes the connection before that, so a
    // send fails and the loop stops early with `sent` below 32 << 20.
    const std::string chunk(1 << 20, '/');
    size_t sent = 0;
    for (int i = 0; i < 32; ++i) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    close(fd);
    EXPECT_LT(sent, 32u << 20);
    EXPECT_TRUE(taken.Get().empty());
    // The same link, after all the refusals, still takes a proper message, and it is the only one
    // that reaches `taken`.
    EXPECT_EQ(answerTo(instance::Encode({{"/ok.jpg"}, ""}), true), "yes\n");
    EXPECT_EQ(taken.Get(), (std::vector<Handover>{{{"/ok.jpg"}, ""}}));
}

// The real window: what a second start hands over comes into its list, after its own files.
class SecondStartWindow : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow()->SetModel(&m_model);
        m_in = m_folder / "in";
        fs::create_directories(m_in);
        for (const char* name : {"own.png", "a.png", "b c.png"})
            fs::copy_file(Picture(), m_in / name);
        m_socket = (m_folder / "s").string();
    }
    static fs::path Picture() { return testsupport::DataPath("conformance/pngsuite/basn2c08.png"); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const CItem* item : m_model.GetItems())
            names.emplace_back(item->m_name.utf8_str());
        return names;
    }
    // Lets the main thread run (as the window's loop does) until `done`.
    static void PumpUntil(const std::function<bool()>& done, int rounds = 2000)
    {
        // Each round sleeps 2 ms, so the default gives up after some 4 seconds. Nothing is
        // reported then, and the caller has to check the result itself.
        for (int i = 0; i < rounds && !done(); ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
            wxMilliSleep(2);
        }
    }
    LinkOutcome HandOver(const Handover& handover)
    {
        // The test's thread is also the window's main thread, which has to run the handed-over
        // task. Calling the link directly would block it, so the second start gets another thread
        // and this one keeps pumping events.
        auto second = std::async(std::launch::async, [&] {
            Link link(m_socket);
            return link.HandOverOrListen(handover);
        });
        PumpUntil([&] { return second.wait_for(0ms) == std::future_status::ready; });
        return second.get();
    }

    CItemList m_model;
    fs::path m_in;
    std::string m_socket;
};

TEST_F(SecondStartWindow, ASecondStartsFilesReachTheFirstWindow)
{
    Link first(m_socket);
    ASSERT_EQ(first.HandOverOrListen({}), LinkOutcome::Serving);
    SecondStarts starts(m_frame);
    starts.Serve(first);
    first.ReleaseLock();
    m_frame->Show();
    OpenGivenFiles(m_frame, wxArrayString(1, (m_in / "own.png").string()));
    WaitForLoading();

    EXPECT_EQ(HandOver({{(m_in / "a.png").string(), (m_in / "b c.png").string()}, ""}),
              LinkOutcome::Delivered);
    // Delivered says only that the files were taken. They enter the list later, from the main
    // thread, so the count is awaited.
    PumpUntil([&] { return m_model.GetItems().size() == 3; });
    WaitForLoading();
    EXPECT_EQ(Names(), (std::vector<std::string>{"own.png", "a.png", "b c.png"}));
    EXPECT_TRUE(m_frame->IsShown());

    // While the window is busy (a run or a modal dialog disables it) the files wait for it.
    m_frame->Disable();
    const std::string later = (m_folder / "later.png").string();
    fs::copy_file(Picture(), later);
    // The answer does not depend on the window being free: the second start is told Delivered
    // while the files are still held back.
    EXPECT_EQ(HandOver({{later}, ""}), LinkOutcome::Delivered);
    // The condition is never met, so this runs all 50 rounds, at least 100 ms, giving the files a
    // chance to arrive too early.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(m_model.GetItems().size(), 3u);
    m_frame->Enable();
    PumpUntil([&] { return m_model.GetItems().size() == 4; });
    WaitForLoading();
    EXPECT_EQ(Names().back(), "later.png");
    first.Stop();
    CloseWindow();  // before `starts`, which the window's handlers use
}

}  // namespace
