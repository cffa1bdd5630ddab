#include "platform/desktop.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

bool waitForFile(const std::string& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The script only leaves its mark once the test has let it go, so a start that waited
// for the program to end would come back with the mark already there. Its Chinese
// name checks the path's way from engine text to the file system.
TEST(DesktopStartProgramLinux, StartsTheProgramWithoutWaitingForIt) {
    test::TempDir dir;
    const std::string script = dir.write(GbkToUtf8("启动.sh"),
                                         "#!/bin/sh\n"
                                         "here=\"$(dirname \"$0\")\"\n"
                                         "i=0\n"
                                         "while [ ! -e \"$here/go\" ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done\n"
                                         "echo ran > \"$here/mark\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto desktop = makeSystemDesktop();

    ASSERT_TRUE(desktop->startProgram(fs::fromNative(script)));
    EXPECT_FALSE(std::filesystem::exists(dir.file("mark"))) << "startProgram waited for the program to end";
    dir.write("go", "");
    EXPECT_TRUE(waitForFile(dir.file("mark"), std::chrono::seconds(30)));
}

TEST(DesktopStartProgramLinux, ReportsWhatCannotBeStarted) {
    test::TempDir dir;
    const std::string plain = dir.write("note.txt", "not a program");
    auto desktop = makeSystemDesktop();
    EXPECT_FALSE(desktop->startProgram(fs::fromNative(dir.file("missing"))));
    EXPECT_FALSE(desktop->startProgram(fs::fromNative(plain)));
    EXPECT_FALSE(desktop->startProgram(""));
}

// The command-line host blocks its stop signals and ignores SIGPIPE; a program it starts
// must not inherit that, or it could neither be stopped nor see a closed pipe.
TEST(DesktopStartProgramLinux, TheProgramStartsWithPlainSignals) {
    test::TempDir dir;
    const std::string script = dir.write("signals.sh",
                                         "#!/bin/sh\n"
                                         "grep -E '^Sig(Blk|Ign)' /proc/self/status > \"$(dirname \"$0\")/mark.tmp\"\n"
                                         "mv \"$(dirname \"$0\")/mark.tmp\" \"$(dirname \"$0\")/mark\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const pid_t child = ::fork();
    if (child == 0) {
        StopSignals::prepareProcess();
        ::_exit(makeSystemDesktop()->startProgram(fs::fromNative(script)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(waitForFile(dir.file("mark"), std::chrono::seconds(30)));
    std::istringstream lines(dir.read("mark"));
    std::map<std::string, unsigned long long> masks;
    std::string name, hex;
    while (lines >> name >> hex) masks[name] = std::stoull(hex, nullptr, 16);
    ASSERT_EQ(masks.size(), 2u) << dir.read("mark");
    const auto bit = [](int signal) { return 1ull << (signal - 1); };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EQ(masks["SigBlk:"] & bit(signal), 0u) << signal;
        EXPECT_EQ(masks["SigIgn:"] & bit(signal), 0u) << signal;
    }
    EXPECT_EQ(masks["SigIgn:"] & bit(SIGPIPE), 0u);
}

} // namespace
} // namespace vesk
