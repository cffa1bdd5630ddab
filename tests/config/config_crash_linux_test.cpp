#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config_store.h"
#include "config/site_fields.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// Kills the saving child however the test leaves the round.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Two lists of the same shape whose values differ in length, so every save moves
// bytes around; a few sites have a column tree, and some of them change it.
void fill(SiteList& list, bool second) {
    for (int n = 1; n <= 60; ++n) {
        SiteConfig s = firstStartSiteConfig();
        s.domain = "site" + std::to_string(n) + (second ? ".example.com.cn" : ".cn");
        s.password = second ? "a much longer password than before" : "pw";
        s.keywordList = second ? "一\r\n二\r\n三" : "一";
        s.postLimit = second ? 123456 : n;
        const int id = n <= 4 && second ? 100 + n : n;
        // Trees go to side files, each flushed on its own: a few are enough to be cut short.
        if (n <= 8) s.columnTree = {{"栏目[" + std::to_string(id) + "]", id, -1, true, ColumnNode::kTicked}};
        list.appendLoaded(s);
    }
}

TEST(ConfigCrashLinux, SavesKilledAtAnyMomentNeverLeaveAFileThatFailsToLoad) {
    SiteList a, b;
    fill(a, false);
    fill(b, true);

    // What a finished save of each list leaves, and how long saves take in this build
    // (a sanitizer build is many times slower): the kill moments are spread over that.
    using Clock = std::chrono::steady_clock;
    std::string bytesA, bytesB;
    Clock::duration firstSave, resave;
    {
        test::TempDir ref;
        const auto t0 = Clock::now();
        ConfigFile file;
        ASSERT_EQ(file.open(fs::joinPath(fs::fromNative(ref.path()), "c.ini")), ConfigOpenResult::Opened);
        ASSERT_TRUE(saveSiteList(file, a));
        const auto t1 = Clock::now();
        bytesA = file.text();
        ASSERT_TRUE(saveSiteList(file, b));
        bytesB = file.text();
        ASSERT_TRUE(saveSiteList(file, a));
        ASSERT_EQ(file.text(), bytesA);
        firstSave = t1 - t0;
        resave = (Clock::now() - t1) / 2;
    }
    // From half way through the child's first save to two saves later.
    const auto earliest = std::chrono::duration_cast<std::chrono::microseconds>(firstSave / 2);
    const auto spread =
        std::chrono::duration_cast<std::chrono::microseconds>(firstSave + 2 * resave) + std::chrono::microseconds(1);
    const auto budget = std::max<Clock::duration>(std::chrono::seconds(3), 10 * (earliest + spread));

    test::TempDir dir;
    const std::string path = fs::joinPath(fs::fromNative(dir.path()), "c.ini");
    std::mt19937 rng(std::random_device{}());
    const auto start = Clock::now();
    int rounds = 0, sawA = 0, sawB = 0;
    bool everWritten = false;
    while (rounds < 40 && Clock::now() - start < budget) {
        ++rounds;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ConfigFile file;
            while (file.open(path) != ConfigOpenResult::Opened) ::usleep(1000);
            while (true) {
                saveSiteList(file, a);
                saveSiteList(file, b);
            }
        }
        ChildGuard guard{child};
        // While it saves, whoever reads the file sees one whole save or the other.
        const auto killAt = Clock::now() + earliest + std::chrono::microseconds(rng() % spread.count());
        std::string bytes;
        while (std::chrono::steady_clock::now() < killAt) {
            fs::readFile(path, bytes);
            if (!bytes.empty()) everWritten = true;
            ASSERT_TRUE((bytes.empty() && !everWritten) || bytes == bytesA || bytes == bytesB)
                << "round " << rounds << ", " << bytes.size() << " bytes";
        }
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        guard.pid = 0;

        fs::readFile(path, bytes);
        ASSERT_TRUE((bytes.empty() && !everWritten) || bytes == bytesA || bytes == bytesB) << "round " << rounds;
        sawA += bytes == bytesA;
        sawB += bytes == bytesB;

        ConfigFile file;
        ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);  // the lock died with the child
        SiteList loaded;
        loadSiteList(file, loaded);
        ASSERT_TRUE(loaded.size() == 0 || loaded.size() == 60);
        for (int i = 0; i < loaded.size(); ++i) {
            SiteConfig got = loaded.config(i);
            const SiteConfig& fromA = a.entry(i).config;
            const SiteConfig& fromB = b.entry(i).config;
            // Each side file is whole: one save's tree or the other's.
            ASSERT_TRUE(got.columnTree == fromA.columnTree || got.columnTree == fromB.columnTree) << i;
            got.columnTree = (bytes == bytesA ? fromA : fromB).columnTree;
            ASSERT_EQ(got, bytes == bytesA ? fromA : fromB) << i;
        }
    }
    EXPECT_GT(sawA + sawB, 0);
}

} // namespace
} // namespace vesk
