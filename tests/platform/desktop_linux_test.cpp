#include "platform/desktop.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.h"

namespace vesk {
namespace {

// logind's manager object on a socket of its own, spoken to peer to peer: answers each
// PowerOff call with the next scripted answer and records the calls.
class FakeLogind {
public:
    struct Answer {
        const char* errorName;  // nullptr: the request is taken
        const char* errorMessage;
    };
    struct Call {
        bool interactive;
        bool promptAllowed;
        bool operator==(const Call&) const = default;
    };

    FakeLogind(const std::string& socketPath, std::vector<Answer> answers) : answers_(std::move(answers)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0)
            ADD_FAILURE() << "fake logind cannot listen on " << socketPath;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeLogind() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) talk(fd);
        }
    }

    void talk(int fd) {
        sd_bus* bus = nullptr;
        sd_id128_t id;
        sd_id128_randomize(&id);
        if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, fd, fd) < 0 || sd_bus_set_server(bus, 1, id) < 0 ||
            sd_bus_add_object(bus, nullptr, "/org/freedesktop/login1", &FakeLogind::onMessage, this) < 0 ||
            sd_bus_start(bus) < 0) {
            ADD_FAILURE() << "fake logind cannot start its side of the bus";
            sd_bus_flush_close_unref(bus);
            return;
        }
        while (!stop_) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0) break;  // the caller hung up
            if (r == 0 && sd_bus_wait(bus, 20'000) < 0) break;
        }
        sd_bus_flush_close_unref(bus);
    }

    static int onMessage(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* fake = static_cast<FakeLogind*>(self);
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.login1.Manager", "PowerOff")) return 0;
        int interactive = 0;
        if (sd_bus_message_read(m, "b", &interactive) < 0) return -EINVAL;
        Answer answer{"org.freedesktop.DBus.Error.Failed", "no answer left"};
        {
            std::lock_guard lock(fake->mutex_);
            fake->calls_.push_back({interactive != 0, sd_bus_message_get_allow_interactive_authorization(m) > 0});
            if (fake->next_ < fake->answers_.size()) answer = fake->answers_[fake->next_++];
        }
        if (!answer.errorName) return sd_bus_reply_method_return(m, nullptr);
        return sd_bus_reply_method_errorf(m, answer.errorName, "%s", answer.errorMessage);
    }

    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::vector<Call> calls_;
    std::mutex mutex_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

constexpr FakeLogind::Answer kTaken{nullptr, nullptr};
constexpr FakeLogind::Answer kWantsPrompt{"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                                          "Interactive authentication required."};
constexpr FakeLogind::Answer kDenied{"org.freedesktop.DBus.Error.AccessDenied", "Access denied"};
constexpr FakeLogind::Answer kNotAuthorised{"org.freedesktop.DBus.Error.AccessDenied", "Not authorized"};
constexpr FakeLogind::Answer kNoSuchMethod{"org.freedesktop.DBus.Error.UnknownMethod", "Unknown method PowerOff"};

struct ShutdownCase {
    const char* name;
    bool logindListens;
    std::vector<FakeLogind::Answer> answers;
    bool fallbackWorks;
    bool expectAccepted;
    std::vector<FakeLogind::Call> expectCalls;
    bool expectFallbackRan;
    std::vector<std::string> reasonHolds;
};

TEST(SystemDesktopShutdown, AsksLogindAndReportsWhyItWasRefused) {
    const ShutdownCase cases[] = {
        {"taken at once", true, {kTaken}, true, true, {{false, false}}, false, {}},
        {"taken after the operator's password", true, {kWantsPrompt, kTaken}, true, true,
         {{false, false}, {true, true}}, false, {}},
        {"refused: told, and no other way is tried", true, {kDenied}, true, false, {{false, false}}, false,
         {"logind", "Access denied", "AccessDenied"}},
        {"refused after the prompt", true, {kWantsPrompt, kNotAuthorised}, true, false,
         {{false, false}, {true, true}}, false, {"Not authorized"}},
        {"no logind: the command does it", false, {}, true, true, {}, true, {}},
        {"logind without PowerOff, the command fails too", true, {kNoSuchMethod}, false, false, {{false, false}},
         true, {"Unknown method PowerOff", "退出码 3", "not allowed"}},
    };
    for (const ShutdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string socket = dir.file("logind.socket");
        const std::string marker = dir.file("fallback-ran");
        std::optional<FakeLogind> logind;
        if (c.logindListens) logind.emplace(socket, c.answers);

        // The stand-in for the power-off command only leaves a mark; nothing here may
        // reach the machine's own logind or systemctl.
        SystemDesktopOptions options;
        options.loginBus = "unix:path=" + socket;
        options.powerOffCommand = {"sh", "-c",
                                   c.fallbackWorks ? "touch \"$0\"" : "touch \"$0\"; echo not allowed >&2; exit 3",
                                   marker};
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
        EXPECT_EQ(::access(marker.c_str(), F_OK) == 0, c.expectFallbackRan);
    }
}

} // namespace
} // namespace vesk
