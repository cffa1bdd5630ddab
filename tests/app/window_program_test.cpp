// The window program started from a terminal that has no display: --help and --version
// still answer, and the window itself ends with one line that says what it needs.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"

// POSIX leaves this declaration to the program. It must stand at global scope: inside the
// namespace it would declare a different variable, and linking would fail.
extern char** environ;

namespace vesk {
namespace {

struct Ended {
    bool exited = false;  // false: killed by a signal (an abort, or our time-out)
    // Exit status when `exited` is true, otherwise the signal number negated, so a child ended by
    // SIGKILL gives -9. It stays -1 when the program could not be started.
    int code = -1;
    std::string out, err;
};

// Runs the window program with this machine's environment less every way to a display
// (plus `extra`), and waits at most 30 s for it.
Ended runWithoutDisplay(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
    test::TempDir dir;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        bool drop = false;
        // The `=` ends each name, so `DISPLAY=` does not drop a variable such as `DISPLAY_MODE=1`.
        // The match counts only at position 0, which is why WAYLAND_DISPLAY needs an entry of its
        // own.
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="})
            drop = drop || var.rfind(name, 0) == 0;
        if (!drop) env.push_back(var);
    }
    // Added after the filter, so a case can put back a variable that was just removed, such as
    // `DISPLAY=:9471`.
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    // These pointers lead into the strings of `env`, so `env` must not change between here and the
    // spawn. The same holds for `all` and `argv` below.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{VESK_WINDOW_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string out = dir.file("out"), err = dir.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while the
    // parent only polls for its end.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the message below is made from `spawned` and
    // not from errno.
    const int spawned = posix_spawn(&pid, VESK_WINDOW_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Ended ended;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VESK_WINDOW_PATH << ": " << std::strerror(spawned);
        return ended;
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG, waitpid gives 0 as long as the child runs. Once it has ended, the same call
    // reaps it and fills `status`.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // After the kill a blocking waitpid reaps the child and sets `status`, so the result
        // reports the signal.
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running after 30 s: it found a display after all";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended.exited = WIFEXITED(status);
    ended.code = ended.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    ended.out = dir.read("out");
    ended.err = dir.read("err");
    return ended;
}

TEST(WindowProgram, HelpAndVersionAnswerWithoutADisplay) {
    if (::access(VESK_WINDOW_PATH, X_OK) != 0) GTEST_SKIP() << "the window is not built";
    const Ended version = runWithoutDisplay({"--version"});
    EXPECT_TRUE(version.exited) << version.code;
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string(VESK_VERSION) + "\n");
    EXPECT_EQ(version.err, "");

    const Ended help = runWithoutDisplay({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: vesk-tessivane [OPTIONS]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("vesk-tessivane-cli"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

// No display at all, or one named that nobody serves: one line, exit status 1, no abort.
TEST(WindowProgram, WithoutADisplaySaysWhatItNeedsInOneLine) {
    if (::access(VESK_WINDOW_PATH, X_OK) != 0) GTEST_SKIP() << "the window is not built";
    struct Case {
        const char* name;
        std::vector<std::string> env;
    };
    // The first case has no display variable left. The second names a display, so the program gets
    // as far as trying to connect before it fails.
    const Case cases[] = {
        {"no display variable", {}},
        {"a display nobody serves", {"DISPLAY=:9471"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = runWithoutDisplay({}, c.env);
        EXPECT_TRUE(ended.exited) << "ended by signal " << -ended.code;
        EXPECT_EQ(ended.code, 1);
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
        // Position 0 together with the single line break counted above means that nothing may be
        // printed before this message.
        EXPECT_EQ(ended.err.rfind("vesk-tessivane: the window needs a graphical display", 0), 0u) << ended.err;
        EXPECT_NE(ended.err.find("vesk-tessivane-cli"), std::string::npos) << ended.err;
    }
}

} // namespace
} // namespace vesk
