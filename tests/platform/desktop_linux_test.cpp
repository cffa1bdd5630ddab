/*
 * Runs shutDown and showInFileManager of the Linux desktop against fakes instead of the machine's
 * own services. FakeBusPeer serves one object on a Unix socket in a temporary folder, on its own
 * thread, and hands each method call to FakeLogind or FakeFileManager, which record it under a
 * mutex and send a scripted answer. The tables name those answers and choose the shell commands
 * used as fallbacks. Each test then checks the result, the recorded calls and the files the
 * commands left.
 */
#include "platform/desktop.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// One object served on a socket of its own, spoken to peer to peer: every method call
// to it goes to `handler` on the peer's thread.
class FakeBusPeer {
public:
    using Handler = std::function<int(sd_bus_message*)>;

    // The socket is listening before the thread starts, so a client can connect as soon as the
    // constructor returns. The socket path must fit sun_path with its terminator, and objectPath
    // is kept as a pointer, so it must outlive the peer.
    FakeBusPeer(const std::string& socketPath, const char* objectPath, Handler handler)
        : objectPath_(objectPath), handler_(std::move(handler)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0)
            ADD_FAILURE() << "fake bus peer cannot listen on " << socketPath;
        thread_ = std::thread([this] { serve(); });
    }
    // The thread uses listener_ until it is joined, so the descriptor is closed last. Both loops
    // look at stop_ about every 20 ms, which keeps the join short.
    ~FakeBusPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

private:
    // Serves one connection at a time; others wait in the listen queue until talk returns.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) talk(fd);
        }
    }

    // Plays the server side of the connection. Descriptor and server role must be set before
    // sd_bus_start, and the object is added before it too so that the first call finds it. The bus
    // owns fd once sd_bus_set_fd succeeds and closes it with itself.
    void talk(int fd) {
        sd_bus* bus = nullptr;
        sd_id128_t id;
        sd_id128_randomize(&id);
        if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, fd, fd) < 0 || sd_bus_set_server(bus, 1, id) < 0 ||
            sd_bus_add_object(bus, nullptr, objectPath_, &FakeBusPeer::onMessage, this) < 0 || sd_bus_start(bus) < 0) {
            ADD_FAILURE() << "fake bus peer cannot start its side of the bus";
            sd_bus_flush_close_unref(bus);
            return;
        }
        while (!stop_) {
            // A positive result means there may be more to process, so the loop goes round again
            // before waiting. sd_bus_wait counts in microseconds: 20'000 is 20 ms.
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0) break;  // the caller hung up
            if (r == 0 && sd_bus_wait(bus, 20'000) < 0) break;
        }
        sd_bus_flush_close_unref(bus);
    }

    // sd-bus passes back as `self` the pointer given to sd_bus_add_object. A handler result of 0
    // leaves the call unhandled, and sd-bus then answers it with an error itself.
    static int onMessage(sd_bus_message* m, void* self, sd_bus_error*) {
        return static_cast<FakeBusPeer*>(self)->handler_(m);
    }

    const char* objectPath_;
    Handler handler_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A scripted answer: nullptr for a method return, otherwise an error.
struct Answer {
    const char* errorName;
    const char* errorMessage;
};

int reply(sd_bus_message* m, const Answer& answer) {
    if (!answer.errorName) return sd_bus_reply_method_return(m, nullptr);
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    return sd_bus_reply_method_errorf(m, answer.errorName, "%s", answer.errorMessage);
}

// logind's manager object: answers each PowerOff call with the next scripted answer and
// records the calls.
class FakeLogind {
public:
    // `interactive` is the argument of PowerOff and `promptAllowed` a flag in the message header;
    // a client sets them separately, so both are recorded.
    struct Call {
        bool interactive;
        bool promptAllowed;
        bool operator==(const Call&) const = default;
    };

    FakeLogind(const std::string& socketPath, std::vector<Answer> answers)
        : answers_(std::move(answers)), peer_(socketPath, "/org/freedesktop/login1", [this](sd_bus_message* m) {
              return onMessage(m);
          }) {}
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    int onMessage(sd_bus_message* m) {
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.login1.Manager", "PowerOff")) return 0;
        // sd-bus writes a "b" value as an int, so a bool here would be overrun.
        int interactive = 0;
        if (sd_bus_message_read(m, "b", &interactive) < 0) return -EINVAL;
        // Sent when more calls arrive than were scripted, so an extra call is refused at once and
        // still recorded.
        Answer answer{"org.freedesktop.DBus.Error.Failed", "no answer left"};
        {
            // The call is recorded before the answer goes out, so calls() holds it once shutDown
            // has its answer.
            std::lock_guard lock(mutex_);
            calls_.push_back({interactive != 0, sd_bus_message_get_allow_interactive_authorization(m) > 0});
            if (next_ < answers_.size()) answer = answers_[next_++];
        }
        return reply(m, answer);
    }

    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::vector<Call> calls_;
    std::mutex mutex_;
    FakeBusPeer peer_;  // last: it calls back into the members above
};

constexpr Answer kTaken{nullptr, nullptr};
constexpr Answer kWantsPrompt{"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                                          "Interactive authentication required."};
constexpr Answer kDenied{"org.freedesktop.DBus.Error.AccessDenied", "Access denied"};
constexpr Answer kNotAuthorised{"org.freedesktop.DBus.Error.AccessDenied", "Not authorized"};
constexpr Answer kNoSuchMethod{"org.freedesktop.DBus.Error.UnknownMethod", "Unknown method PowerOff"};

struct ShutdownCase {
    const char* name;
    bool logindListens;
    std::vector<Answer> answers;
    bool fallbackWorks;
    bool expectAccepted;
    std::vector<FakeLogind::Call> expectCalls;
    bool expectFallbackRan;
    std::vector<std::string> reasonHolds;
    std::vector<std::string> command = {};  // in place of the scripted stand-in
};

// A demand for authorisation brings a second call with both flags set: kWantsPrompt then kTaken
// records {false, false} and {true, true}. A denial ends the matter, while an absent service or
// method hands over to the command. If the command fails too, the reason holds both explanations,
// such as exit code 3 with its stderr text.
TEST(SystemDesktopShutdown, AsksLogindAndReportsWhyItWasRefused) {
    const ShutdownCase cases[] = {
        {"taken at once", true, {kTaken}, true, true, {{false, false}}, false, {}},
        {"taken after the operator's password", true, {kWantsPrompt, kTaken}, true, true,
         {{false, false}, {true, true}}, false, {}},
        {"refused: told, and no other way is tried", true, {kDenied}, true, false, {{false, false}}, false,
         {"登录管理服务 logind 拒绝了关机请求。系统的说明：Access denied", "AccessDenied"}},
        {"refused after the prompt", true, {kWantsPrompt, kNotAuthorised}, true, false,
         {{false, false}, {true, true}}, false, {"Not authorized"}},
        {"no logind: the command does it", false, {}, true, true, {}, true, {}},
        {"logind without PowerOff, the command fails too", true, {kNoSuchMethod}, false, false, {{false, false}},
         true, {"无法连接登录管理服务 logind。系统的说明：Unknown method PowerOff", "sh 没有成功（退出码 3）。系统的说明：not allowed"}},
        {"no logind and no command: each said in our words", false, {}, false, false, {}, false,
         {"无法连接登录管理服务 logind。系统的说明：", "\n无法启动 /nonexistent/poweroff。系统的说明：No such file or directory"},
         {"/nonexistent/poweroff"}},
    };
    for (const ShutdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string socket = dir.file("logind.socket");
        const std::string marker = dir.file("fallback-ran");
        // Declared after dir, so the peer stops before the folder goes. It is built in place
        // because its handler and thread hold its address.
        std::optional<FakeLogind> logind;
        if (c.logindListens) logind.emplace(socket, c.answers);

        // The stand-in for the power-off command only leaves a mark; nothing here may
        // reach the machine's own logind or systemctl.
        SystemDesktopOptions options;
        options.loginBus = "unix:path=" + socket;
        // sh -c takes the first argument after the script as $0, here the marker path. The failing
        // variant leaves the mark too, which proves it ran.
        options.powerOffCommand = {"sh", "-c",
                                   c.fallbackWorks ? "touch \"$0\"" : "touch \"$0\"; echo not allowed >&2; exit 3",
                                   marker};
        if (!c.command.empty()) options.powerOffCommand = c.command;
        const ShutdownResult result = makeSystemDesktop(options)->shutDown();

        EXPECT_EQ(result.accepted, c.expectAccepted) << result.reason;
        if (result.accepted) {
            EXPECT_EQ(result.reason, "");
        }
        for (const std::string& part : c.reasonHolds)
            EXPECT_NE(result.reason.find(part), std::string::npos) << result.reason;
        if (logind) {
            EXPECT_EQ(logind->calls(), c.expectCalls);
        }
        // The mark is looked for straight after the call, so shutDown has to wait for the command
        // to finish.
        EXPECT_EQ(::access(marker.c_str(), F_OK) == 0, c.expectFallbackRan);
    }
}

// The file manager's object: answers ShowItems as told and records the items asked for.
class FakeFileManager {
public:
    FakeFileManager(const std::string& socketPath, Answer answer)
        : answer_(answer), peer_(socketPath, "/org/freedesktop/FileManager1", [this](sd_bus_message* m) {
              return onMessage(m);
          }) {}
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    int onMessage(sd_bus_message* m) {
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.FileManager1", "ShowItems")) return 0;
        char** uris = nullptr;
        const char* startup = nullptr;
        // read_strv allocates the list and its strings for the caller, hence the frees below;
        // `startup` points into the message and must not be freed.
        if (sd_bus_message_read_strv(m, &uris) < 0 || sd_bus_message_read(m, "s", &startup) < 0) return -EINVAL;
        {
            std::lock_guard lock(mutex_);
            for (char** u = uris; u && *u; ++u) shown_.emplace_back(*u);
        }
        for (char** u = uris; u && *u; ++u) std::free(*u);
        std::free(uris);
        return reply(m, answer_);
    }

    Answer answer_;
    std::vector<std::string> shown_;
    std::mutex mutex_;
    // Last, as in FakeLogind: it is also destroyed first, which joins its thread while the mutex
    // and the list still exist.
    FakeBusPeer peer_;
};

struct LocateCase {
    const char* name;
    std::optional<Answer> fileManager;  // absent: nobody listens at its address
    bool folderOpens;
    bool expectShown;
    // True even where folderOpens is false, as that command writes down its argument before it
    // exits with 4.
    bool expectFolderOpened;
};

// The file manager's answer is waited for; without one the folder is opened instead,
// and false says that nothing could show the file.
TEST(SystemDesktopLocate, ShowsTheFileOrItsFolderOrSaysItCannot) {
    constexpr Answer kRefused{"org.freedesktop.DBus.Error.Failed", "cannot show it"};
    const LocateCase cases[] = {
        {"the file manager shows it", Answer{nullptr, nullptr}, true, true, false},
        {"the file manager refuses: its folder", kRefused, true, true, true},
        {"no file manager: its folder", std::nullopt, true, true, true},
        {"nothing can show it", std::nullopt, false, false, true},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string socket = dir.file("fm.socket");
        const std::string opened = dir.file("opened");
        std::optional<FakeFileManager> fileManager;
        if (c.fileManager) fileManager.emplace(socket, *c.fileManager);

        SystemDesktopOptions options;
        options.fileManagerBus = "unix:path=" + socket;
        // Stands in for xdg-open: writes down what it was given.
        options.openCommand = {"sh", "-c",
                               c.folderOpens ? "printf %s \"$1\" > \"$0\"" : "printf %s \"$1\" > \"$0\"; exit 4",
                               opened};
        // Engine path text (GBK); the file manager and the command get it native.
        const std::string folder = fs::fromNative(dir.path()) + "/日志 2026";
        const std::string log = folder + "/2026-03-05 07-08-09.txt";
        EXPECT_EQ(makeSystemDesktop(options)->showInFileManager(log), c.expectShown);

        if (fileManager) {
            ASSERT_EQ(fileManager->shown().size(), 1u);
            const std::string uri = fileManager->shown()[0];
            EXPECT_EQ(uri.rfind("file:///", 0), 0u) << uri;
            // 日志 is encoded from its UTF-8 bytes E6 97 A5 E5 BF 97, not from the GBK ones, and
            // each space becomes %20.
            EXPECT_NE(uri.find("/%E6%97%A5%E5%BF%97%202026/2026-03-05%2007-08-09.txt"), std::string::npos) << uri;
        }
        EXPECT_EQ(::access(opened.c_str(), F_OK) == 0, c.expectFolderOpened);
        if (c.expectFolderOpened) {
            // The script sees the marker path as $0 and the folder appended by showInFileManager
            // as $1; printf adds no newline, so the file holds exactly that argument.
            EXPECT_EQ(dir.read("opened"), fs::toNative(folder));
        }
    }
}

} // namespace
} // namespace vesk
