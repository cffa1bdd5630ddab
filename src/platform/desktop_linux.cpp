#include "platform/desktop.h"

#include <cctype>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/file_system.h"
#include "text/text_helpers.h"

extern char** environ;

namespace vesk {
namespace {

// Starts a program with its arguments and waits for it; true when it exited with 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts a program by its path and lets it run on its own; a thread of ours reaps it
// when it ends, so no zombie is left behind.
bool startDetached(const std::string& nativePath) {
    std::vector<char*> args{const_cast<char*>(nativePath.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, nativePath.c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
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

class SystemDesktop final : public Desktop {
public:
    bool shutDown() override {
        // logind decides whether this user may power off; nothing is forced.
        return run({"systemctl", "poweroff"});
    }

    bool showInFileManager(const std::string& path) override {
        const std::string native = fs::toNative(path);
        if (run({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                 "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                 "array:string:" + fileUri(native), "string:"}))
            return true;
        return run({"xdg-open", fs::toNative(fs::parentPath(path))});
    }

    bool openFolder(const std::string& path) override {
        std::string native = fs::toNative(path);
        if (!native.empty() && native[0] == '-') native = "./" + native;  // never read as an option
        return run({"xdg-open", native});
    }

    bool openUrl(const std::string& url) override {
        if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
        return run({"xdg-open", url});
    }

    bool startProgram(const std::string& path) override {
        const std::string native = fs::toNative(path);
        if (native.empty()) return false;
        return startDetached(native);
    }
};

} // namespace

std::unique_ptr<Desktop> makeSystemDesktop() { return std::make_unique<SystemDesktop>(); }

} // namespace vesk
