/*
 * Runs the headless runner inside the test process and checks when a finished run shuts the
 * computer down. The fixture writes a configuration with one article folder and one site on a fake
 * back end, then each test passes a shutdown mode to `run`. That helper opens the session, starts
 * the runner and hands back the exit code with both captured streams, while a recording desktop
 * notes the shutdown calls.
 */
#include "engine/headless_runner.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "config/config_store.h"
#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/recording_desktop.h"
#include "support/site_builder.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// The runner in-process on a configuration whose shutdown option is ticked.
class RunnerShutdown : public ::testing::Test {
protected:
    RunnerShutdown() : programDir(fs::fromNative(dir.path())), configPath(fs::joinPath(programDir, "c.ini")) {
        fake::Options o;
        o.users = {{"admin", "secret"}};
        o.columns = fake::demoColumns();
        backend = std::make_unique<fake::FakeBackend>(o);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_GT(backend->start(), 0);
        const std::string folder = fs::joinPath(programDir, "a");
        fs::createDirectories(folder);
        fs::writeFile(fs::joinPath(folder, "1.txt"), "正文");
        ConfigFile file;
        EXPECT_EQ(file.open(configPath), ConfigOpenResult::Opened);
        GlobalSettings g;
        g.shutdownWhenDone = true;
        EXPECT_TRUE(saveGlobalSettings(file, g));
        SiteList list;
        list.appendLoaded(test::SiteBuilder(*backend).articles(folder).columns("2").quiet());
        EXPECT_TRUE(saveSiteList(file, list));
    }

    // The runner's output and exit code.
    int run(HeadlessShutdown shutdown, std::string& out, std::string& err) {
        std::FILE* o = std::tmpfile();
        std::FILE* e = std::tmpfile();
        int code;
        {
            // The inner scope destroys the session before `contents` reads and closes the streams
            // it was given.
            HeadlessSession session(o, e);
            code = session.open(configPath);
            // A failed open skips the runner, and its code is returned as it is.
            if (code == headless::kExitDone) code = HeadlessRunner(desktop, session, shutdown).run(StartTrigger::LeftClick);
        }
        out = contents(o);
        err = contents(e);
        return code;
    }
    // Closes `f`, so call it once per stream.
    static std::string contents(std::FILE* f) {
        std::string s;
        std::rewind(f);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
        return s;
    }

    // Declared first: `programDir` is initialised from it, and it is destroyed after the back end.
    test::TempDir dir;
    std::string programDir, configPath;
    std::unique_ptr<fake::FakeBackend> backend;
    test::RecordingDesktop desktop;
};

TEST_F(RunnerShutdown, OnlyWithItsFlagDoesTheRunnerShutDownAfterTheRun) {
    std::string out, err;
    EXPECT_EQ(run(HeadlessShutdown::NeedsFlag, out, err), 0);
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_NE(out.find("not shutting down without --allow-shutdown"), std::string::npos);
    EXPECT_EQ(backend->articles().size(), 1u);

    EXPECT_EQ(run(HeadlessShutdown::Allowed, out, err), 0);
    // The calls add up over both runs, so exactly one entry means only the second run asked.
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"shutDown"});
    EXPECT_TRUE(err.empty()) << err;
}

TEST_F(RunnerShutdown, ARefusedShutdownIsReportedWithItsReason) {
    desktop.shutDownAnswer = {false, "Access denied"};
    std::string out, err;
    // A refused shutdown leaves the exit code at 0; only the error stream tells of it.
    EXPECT_EQ(run(HeadlessShutdown::Allowed, out, err), 0);
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"shutDown"});
    EXPECT_NE(err.find("Access denied"), std::string::npos) << err;
}

} // namespace
} // namespace vesk
