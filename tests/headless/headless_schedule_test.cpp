#include "headless/headless_schedule.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "headless_fixture.h"
#include "text/charset.h"

namespace vesk {
namespace {

// The schedule in-process on a clock the test moves, ticking every few milliseconds,
// against a back end whose login the test holds so that a run lasts as long as it wants.
class HeadlessScheduleTest : public test::HeadlessFixture {
protected:
    explicit HeadlessScheduleTest(const GlobalSettings& settings = {}) : HeadlessFixture(settings) {
        // The bytes as the session writes them (a text-mode file on Windows adds CRs).
        out = std::fopen(dir.file("out").c_str(), "wb");
        err = std::fopen(dir.file("err").c_str(), "wb");
        session = std::make_unique<HeadlessSession>(out, err);
        EXPECT_EQ(session->open(configPath), 0);
    }
    ~HeadlessScheduleTest() override {
        session.reset();
        std::fclose(out);
        std::fclose(err);
    }

    DateTime now() {
        ++clockCalls;
        return DateTime{2024, 3, 1, 8, 0, 0}.addSeconds(offset);
    }
    // Moves the clock and waits until two ticks have looked at it, so that one of them
    // has gone all the way through.
    void moveClockTo(int seconds) {
        offset = seconds;
        const int seen = clockCalls;
        ASSERT_TRUE(waitUntil([&] { return clockCalls >= seen + 2; }));
    }
    static bool waitUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    size_t logins() const { return backend->requestsTo("ecmsadmin.php").size(); }
    std::string printed() const { return dir.read("out"); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    std::unique_ptr<HeadlessSession> session;
    std::atomic<int> offset{0};
    std::atomic<int> clockCalls{0};
};

TEST_F(HeadlessScheduleTest, TimePointsStartOneRunAtATimeAndAStopEndsTheRunInProgress) {
    TimePointList points;
    for (const char* text : {"08:00:05", "08:00:10", "8:0:30"}) points.append(text);
    ASSERT_TRUE(TimePointFile(programDir).save(points));
    HeadlessSchedule schedule(desktop, *session, [this] { return now(); });
    schedule.setTickInterval(std::chrono::milliseconds(5));
    ASSERT_EQ(schedule.prepare(), 0);

    backend->setFault("ecmsadmin.php", fake::Fault::hang());
    int code = -1;
    std::thread ticking([&] { code = schedule.run(); });
    ASSERT_TRUE(waitUntil([&] { return clockCalls > 0; })) << "the schedule has started";

    // A tick that comes late still sees 08:00:05 go by.
    offset = 7;
    ASSERT_TRUE(waitUntil([&] { return logins() == 1; }));
    // 08:00:10 falls during that run: dropped.
    moveClockTo(12);
    backend->clearFaults();
    ASSERT_TRUE(waitUntil([&] { return count(printed(), GbkToUtf8("\t全局\t总更新了 ")) == 1; })) << printed();
    // Until the task has followed the run up, a time point would still fall during it.
    ASSERT_TRUE(waitUntil([&] { return schedule.runsFinished() == 1; }));

    backend->setFault("ecmsadmin.php", fake::Fault::hang());
    const size_t before = logins();
    offset = 30;
    ASSERT_TRUE(waitUntil([&] { return logins() > before; })) << printed();
    schedule.requestStop();
    ticking.join();
    EXPECT_EQ(code, 0);

    const std::string text = printed();
    EXPECT_EQ(count(text, GbkToUtf8("时间点已到，开始更新：")), 2u) << text;
    EXPECT_EQ(count(text, GbkToUtf8("\t全局\t时间点已到，开始更新：08:00:05\n")), 1u) << text;
    EXPECT_EQ(count(text, GbkToUtf8("\t全局\t时间点已到，开始更新：8:0:30\n")), 1u) << text;
    // The second run ended through its summary.
    const size_t second = text.find(GbkToUtf8("8:0:30"));
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t已强制全部停止更新\n"), second), std::string::npos) << text;
    EXPECT_EQ(count(text, GbkToUtf8("\t全局\t总更新了 ")), 2u) << text;
    EXPECT_TRUE(desktop.calls().empty());
}


// With the shutdown option ticked the task goes on after a run, unless it was started
// with --allow-shutdown: then the machine is asked to shut down once the run has ended.
class ScheduleWithShutdownOption : public HeadlessScheduleTest {
protected:
    static GlobalSettings shutdownTicked() {
        GlobalSettings s;
        s.shutdownWhenDone = true;
        return s;
    }
    ScheduleWithShutdownOption() : HeadlessScheduleTest(shutdownTicked()) {}

    // One run at 08:00:05, then a stop.
    void runOnce(HeadlessShutdown shutdown) {
        TimePointList points;
        points.append("08:00:05");
        ASSERT_TRUE(TimePointFile(programDir).save(points));
        HeadlessSchedule schedule(desktop, *session, [this] { return now(); }, shutdown);
        schedule.setTickInterval(std::chrono::milliseconds(5));
        ASSERT_EQ(schedule.prepare(), 0);
        std::thread ticking([&] { schedule.run(); });
        ASSERT_TRUE(waitUntil([&] { return clockCalls > 0; }));
        offset = 6;
        ASSERT_TRUE(waitUntil([&] { return count(printed(), GbkToUtf8("\t全局\t总更新了 ")) == 1; })) << printed();
        moveClockTo(8);
        schedule.requestStop();
        ticking.join();
    }
};

TEST_F(ScheduleWithShutdownOption, OnlyWithItsFlagDoesTheTaskShutTheMachineDown) {
    runOnce(HeadlessShutdown::NeedsFlag);
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_NE(printed().find("not shutting down without --allow-shutdown"), std::string::npos) << printed();
}

TEST_F(ScheduleWithShutdownOption, WithItsFlagTheMachineIsAskedToShutDown) {
    runOnce(HeadlessShutdown::Allowed);
    EXPECT_EQ(desktop.calls(), std::vector<std::string>{"shutDown"});
}

} // namespace
} // namespace vesk
