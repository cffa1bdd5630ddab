/*
 * Runs the headless runner on a saved configuration and checks when the shutdown option reaches
 * the desktop. The desktop only records the calls, and the session's output is caught in temporary
 * files.
 */
#include "headless/headless_runner.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "headless_fixture.h"

namespace vesk {
namespace {

GlobalSettings shutdownWhenDone() {
    GlobalSettings g;
    g.shutdownWhenDone = true;
    return g;
}

// The runner in-process on a configuration whose shutdown option is ticked.
class RunnerShutdown : public test::HeadlessFixture {
protected:
    RunnerShutdown() : HeadlessFixture(shutdownWhenDone()) {}

    // The runner's output and exit code.
    int run(HeadlessShutdown shutdown, std::string& out, std::string& err) {
        std::FILE* o = std::tmpfile();
        std::FILE* e = std::tmpfile();
        int code;
        {
            // The inner block ends the session before its files are read and closed.
            HeadlessSession session(o, e);
            code = session.open(configPath);
            // A failed open skips the run, and its code is returned.
            if (code == headless::kExitDone) code = HeadlessRunner(desktop, session, shutdown).run(StartTrigger::LeftClick);
        }
        out = contents(o);
        err = contents(e);
        return code;
    }
    static std::string contents(std::FILE* f) {
        std::string s;
        // The position is at the end after writing.
        std::rewind(f);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
        return s;
    }
};

TEST_F(RunnerShutdown, OnlyWithItsFlagDoesTheRunnerShutDownAfterTheRun) {
    std::string out, err;
    EXPECT_EQ(run(HeadlessShutdown::NeedsFlag, out, err), 0);
    // The option alone is not enough: the article is posted, the exit code stays 0 and the output
    // names the missing flag.
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_NE(out.find("not shutting down without --allow-shutdown"), std::string::npos);
    EXPECT_EQ(backend->articles().size(), 1u);

    EXPECT_EQ(run(HeadlessShutdown::Allowed, out, err), 0);
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"shutDown"});
    EXPECT_TRUE(err.empty()) << err;
}

TEST_F(RunnerShutdown, ARefusedShutdownIsReportedWithItsReason) {
    desktop.shutDownAnswer = {false, "Access denied"};
    std::string out, err;
    // The update itself succeeded, so a refused shutdown leaves the exit code at 0.
    EXPECT_EQ(run(HeadlessShutdown::Allowed, out, err), 0);
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"shutDown"});
    EXPECT_NE(err.find("Access denied"), std::string::npos) << err;
}

} // namespace
} // namespace vesk
