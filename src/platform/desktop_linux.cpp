#include "platform/desktop.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/file_system.h"
#include "text/charset.h"
#include "text/text_helpers.h"

extern char** environ;

namespace vesk {
namespace {

// Spawn attributes that give a child the signals a program starts with: a command-line
// host blocks its stop signals and ignores SIGPIPE, and a child would inherit both.
class PlainSignals {
public:
    PlainSignals() {
        posix_spawnattr_init(&attr_);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~PlainSignals() { posix_spawnattr_destroy(&attr_); }
    PlainSignals(const PlainSignals&) = delete;
    PlainSignals& operator=(const PlainSignals&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// Our own sentence, then what the system said, so the operator reads why in Chinese
// first and the system's words (often English) only as the detail.
std::string withSystemText(const std::string& sentence, const std::string& systemText) {
    return systemText.empty() ? sentence : sentence + "系统的说明：" + systemText;
}

// Starts a program with its arguments and waits for it; true when it exited with 0.
// `failure`, when given, receives what it wrote to its error output and how it ended,
// or why it could not be started.
bool run(const std::vector<std::string>& argv, std::string* failure = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int errPipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (failure && ::pipe2(errPipe, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const PlainSignals signals;
    const int spawned = posix_spawnp(&pid, args[0], &actions, signals.get(), args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (errPipe[1] >= 0) ::close(errPipe[1]);
    std::string errText;
    if (errPipe[0] >= 0) {
        if (spawned == 0) {
            char buf[512];
            for (;;) {
                const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
                if (n > 0) errText.append(buf, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) break;
            }
        }
        ::close(errPipe[0]);
    }
    if (spawned != 0) {
        if (failure) *failure = withSystemText("无法启动 " + argv[0] + "。", Utf8ToGbk(std::strerror(spawned)));
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (failure) *failure = withSystemText("等不到 " + argv[0] + " 结束。", Utf8ToGbk(std::strerror(errno)));
            return false;
        }
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && failure) {
        std::string how = WIFEXITED(status) ? "退出码 " + IntToText(WEXITSTATUS(status))
                                            : "被信号 " + IntToText(WTERMSIG(status)) + " 终止";
        *failure = withSystemText(argv[0] + " 没有成功（" + how + "）。", TrimBlanks(Utf8ToGbk(errText)));
    }
    return ok;
}

// Starts a program by its path and lets it run on its own; a thread of ours reaps it
// when it ends, so no zombie is left behind.
bool startDetached(const std::string& nativePath) {
    std::vector<char*> args{const_cast<char*>(nativePath.c_str()), nullptr};
    pid_t pid = 0;
    const PlainSignals signals;
    if (posix_spawn(&pid, nativePath.c_str(), nullptr, signals.get(), args.data(), environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string fileUri(const std::string& nativePath) {
    std::string uri = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : nativePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') uri += static_cast<char>(c);
        else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// What logind made of a PowerOff request.
struct LogindAnswer {
    enum Outcome { Accepted, Refused, Unreachable } outcome;
    std::string reason;
};

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&e); }
};

std::string errnoText(int negativeErrno) { return Utf8ToGbk(std::strerror(-negativeErrno)); }

enum class Bus { System, Session };

// An empty address is the system or session bus; any other is a peer that serves the
// object itself.
int connectBus(const std::string& address, Bus which, BusPtr& bus) {
    sd_bus* raw = nullptr;
    if (address.empty()) {
        const int r = which == Bus::System ? sd_bus_open_system(&raw) : sd_bus_open_user(&raw);
        bus.reset(raw);
        return r;
    }
    int r = sd_bus_new(&raw);
    bus.reset(raw);
    if (r < 0) return r;
    r = sd_bus_set_address(raw, address.c_str());
    if (r < 0) return r;
    return sd_bus_start(raw);
}

// One PowerOff call; interactive lets polkit ask the operator for a password.
int callPowerOff(sd_bus* bus, bool interactive, BusError& error) {
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, "org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "PowerOff");
    MessagePtr call(raw);
    if (r < 0) return r;
    r = sd_bus_message_append(raw, "b", interactive ? 1 : 0);
    if (r < 0) return r;
    if (interactive) sd_bus_message_set_allow_interactive_authorization(raw, 1);
    // An authorisation prompt waits for the operator.
    const uint64_t timeout = interactive ? 120'000'000ULL : 0;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, raw, timeout, &error.e, &reply);
    MessagePtr replied(reply);
    return r;
}

// Errors that say nobody serves logind at that address, as against logind saying no.
bool nobodyServes(const sd_bus_error& e) {
    return !sd_bus_error_is_set(&e) ||
           sd_bus_error_has_names(&e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                  SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                  SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_DISCONNECTED) ||
           std::strncmp(e.name, "System.Error.", 13) == 0;
}

std::string errorText(const sd_bus_error& e, int r) {
    if (!sd_bus_error_is_set(&e)) return errnoText(r);
    std::string text = e.message && *e.message ? Utf8ToGbk(e.message) : std::string();
    return text.empty() ? std::string(e.name) : text + "（" + e.name + "）";
}

LogindAnswer logindPowerOff(const std::string& address) {
    BusPtr bus;
    const int r = connectBus(address, Bus::System, bus);
    if (r < 0) return {LogindAnswer::Unreachable, errnoText(r)};
    for (bool interactive : {false, true}) {
        BusError error;
        const int called = callPowerOff(bus.get(), interactive, error);
        if (called >= 0) return {LogindAnswer::Accepted, {}};
        if (!interactive && sd_bus_error_has_name(&error.e, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED))
            continue;
        const LogindAnswer::Outcome outcome = nobodyServes(error.e) ? LogindAnswer::Unreachable : LogindAnswer::Refused;
        return {outcome, errorText(error.e, called)};
    }
    return {LogindAnswer::Refused, {}};  // not reached: the interactive call always answers
}

// A file manager started on demand by the bus has this long to show the file.
constexpr uint64_t kFileManagerTimeoutUs = 10'000'000;

// Asks the file manager to show the file selected; true only when it answered that it did.
bool fileManagerShows(const std::string& address, const std::string& uri) {
    BusPtr bus;
    if (connectBus(address, Bus::Session, bus) < 0) return false;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems") < 0)
        return false;
    MessagePtr call(raw);
    const char* uris[] = {uri.c_str(), nullptr};
    if (sd_bus_message_append_strv(raw, const_cast<char**>(uris)) < 0 || sd_bus_message_append(raw, "s", "") < 0)
        return false;
    BusError error;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call(bus.get(), raw, kFileManagerTimeoutUs, &error.e, &reply);
    MessagePtr replied(reply);
    return r >= 0;
}

std::vector<std::string> withArgument(std::vector<std::string> command, std::string argument) {
    command.push_back(std::move(argument));
    return command;
}

class SystemDesktop final : public Desktop {
public:
    explicit SystemDesktop(SystemDesktopOptions options) : options_(std::move(options)) {}

    ShutdownResult shutDown() override {
        // logind (with polkit) decides whether this user may power off; nothing is forced.
        const LogindAnswer logind = logindPowerOff(options_.loginBus);
        if (logind.outcome == LogindAnswer::Accepted) return {true, {}};
        if (logind.outcome == LogindAnswer::Refused)
            return {false, withSystemText("登录管理服务 logind 拒绝了关机请求。", logind.reason)};
        std::string failure;
        if (run(options_.powerOffCommand, &failure)) return {true, {}};
        return {false, withSystemText("无法连接登录管理服务 logind。", logind.reason) + "\n" + failure};
    }

    bool showInFileManager(const std::string& path) override {
        if (fileManagerShows(options_.fileManagerBus, fileUri(fs::toNative(path)))) return true;
        // No file manager answered: its folder at least.
        return openFolder(fs::parentPath(path));
    }

    bool openFolder(const std::string& path) override {
        std::string native = fs::toNative(path);
        if (!native.empty() && native[0] == '-') native = "./" + native;  // never read as an option
        return run(withArgument(options_.openCommand, native));
    }

    bool openUrl(const std::string& url) override {
        if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
        return run(withArgument(options_.openCommand, url));
    }

    bool startProgram(const std::string& path) override {
        const std::string native = fs::toNative(path);
        if (native.empty()) return false;
        return startDetached(native);
    }

private:
    SystemDesktopOptions options_;
};

} // namespace

std::unique_ptr<Desktop> makeSystemDesktop(SystemDesktopOptions options) {
    return std::make_unique<SystemDesktop>(std::move(options));
}

} // namespace vesk
