// What the Windows desktop refuses before it asks the shell anything: an address that
// is not http(s) would otherwise open whatever program the shell has for it.
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

TEST(SystemDesktopWindows, RefusesWhatIsNoWebAddressOrNoProgram) {
    const auto desktop = makeSystemDesktop();
    for (const char* url : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "javascript:alert(1)",
                            "ftp://127.0.0.1/", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(desktop->openUrl(url));
    }
    test::TempDir dir;
    const std::string folder = fs::fromNative(dir.path());
    EXPECT_FALSE(desktop->startProgram(""));
    EXPECT_FALSE(desktop->startProgram(fs::joinPath(folder, "没有.exe")));
    EXPECT_FALSE(desktop->startProgram(folder));  // a folder is no program
    EXPECT_FALSE(desktop->showInFileManager(""));
    EXPECT_FALSE(desktop->openFolder(""));
}

} // namespace
} // namespace vesk
