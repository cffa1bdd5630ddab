#include "platform/desktop.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "platform/file_system.h"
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

} // namespace
} // namespace vesk
