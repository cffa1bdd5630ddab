#pragma once

// The command-line program as an operator starts it: a child process on a configuration
// file, with its output and error streams in files of the test's folder.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "config/config_file.h"
#include "config/config_store.h"
#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/site_builder.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "text/text_helpers.h"

extern char** environ;

namespace vesk {

struct Child {
    pid_t pid = -1;
    std::string outPath, errPath;
};

// `input`: the file that is its standard input (else the test's own). `out`: where
// standard output goes instead of cli.out (a descriptor of the caller's, left open by it).
inline Child startCli(const std::vector<std::string>& args, const test::TempDir& dir, const std::string& input = {},
                      int out = -1) {
    Child c;
    c.outPath = dir.file("cli.out");
    c.errPath = dir.file("cli.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{VESK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&c.pid, VESK_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// The runner with files it may write held to `limit` bytes, as on a full disk (a write
// past it fails with EFBIG; the signal that would come with it is ignored).
inline Child startCliWithFileLimit(const std::vector<std::string>& args, const test::TempDir& dir, rlim_t limit) {
    Child c;
    c.outPath = dir.file("cli.out");
    c.errPath = dir.file("cli.err");
    std::vector<std::string> all{VESK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out = ::open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    c.pid = ::fork();
    if (c.pid == 0) {  // only async-signal-safe calls from here on
        const rlimit fileLimit{limit, limit};
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::setrlimit(RLIMIT_FSIZE, &fileLimit) != 0 ||
            ::sigaction(SIGXFSZ, &ignore, nullptr) != 0)
            ::_exit(127);
        ::execve(VESK_CLI_PATH, argv.data(), environ);
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    EXPECT_GT(c.pid, 0);
    return c;
}

inline int waitFor(const Child& c) {
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Options o;
        o.users = {{"admin", "secret"}};
        o.columns = fake::demoColumns();
        backend = std::make_unique<fake::FakeBackend>(o);
        ASSERT_GT(backend->start(), 0);
        configPath = dir.file("Vesk·Tessivane.ini");
    }

    // A configuration with one ticked site of `articles` files.
    void writeConfig(int articles, int intervalMs = 0, const std::function<void(SiteConfig&)>& change = {}) {
        const std::string folder = fs::joinPath(fs::fromNative(dir.path()), "文章");
        fs::createDirectories(folder);
        for (int i = 1; i <= articles; ++i)
            fs::writeFile(fs::joinPath(folder, "第" + std::to_string(i) + "篇.txt"), "正文" + std::to_string(i));
        writeSites({test::SiteBuilder(*backend).articles(folder).columns("2").with([&](SiteConfig& s) {
            s.intervalMin = s.intervalMax = intervalMs / 1000.0f;
            s.refreshMode = RefreshMode::Never;
            s.urlNoDate = false;  // page addresses in date folders: the format is learned
            if (change) change(s);
        })});
    }

    // A configuration of these sites, as the window saves it with row `current` selected.
    void writeSites(const std::vector<SiteConfig>& sites, int current = -1) {
        ConfigFile file;
        ASSERT_EQ(file.open(fs::fromNative(configPath)), ConfigOpenResult::Opened);
        GlobalSettings g;
        g.accessMode = 1;
        ASSERT_TRUE(saveGlobalSettings(file, g));
        SiteList list;
        for (const SiteConfig& site : sites) list.appendLoaded(site);
        list.setCurrentRow(current);
        ASSERT_TRUE(saveSiteList(file, list));
    }

    // The row the window would leave current: 现行项 as the window saves it.
    void setCurrentRow(int row) {
        ConfigFile file;
        ASSERT_EQ(file.open(fs::fromNative(configPath)), ConfigOpenResult::Opened);
        file.setSection("站点配置");
        ASSERT_TRUE(file.writeNumber("现行项", row));
    }

    // The sites the configuration holds now.
    std::vector<SiteConfig> savedSites() const {
        ConfigFile file;
        EXPECT_EQ(file.open(fs::fromNative(configPath), ConfigAccess::ReadOnly), ConfigOpenResult::Opened);
        SiteList list;
        loadSiteList(file, list);
        std::vector<SiteConfig> sites;
        for (int row = 0; row < list.size(); ++row) sites.push_back(list.config(row));
        return sites;
    }

    // Waits up to `seconds` for `done`; false when it never came.
    static bool waitUntil(const std::function<bool()>& done, int seconds = 10) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string config() const {
        std::string bytes;
        EXPECT_TRUE(fs::readFile(fs::fromNative(configPath), bytes));
        return bytes;
    }
    std::string out() const { return dir.read("cli.out"); }
    std::string err() const { return dir.read("cli.err"); }

    test::TempDir dir;
    std::unique_ptr<fake::FakeBackend> backend;
    std::string configPath;
};

} // namespace vesk
