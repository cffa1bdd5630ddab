/*
 * Loads the time points once, then wakes at a fixed interval and starts a run when the schedule
 * reports one reached. prepare comes before run, which takes its points from the list filled
 * there. The thread in run starts and finishes the runs; requestStop reaches both that loop and
 * the runner.
 */
#include "headless/headless_schedule.h"

#include "platform/file_system.h"

namespace vesk {

HeadlessSchedule::HeadlessSchedule(Desktop& desktop, HeadlessSession& session, Clock clock,
                                   HeadlessShutdown shutdown)
    : session_(session), clock_(std::move(clock)), runner_(desktop, session, shutdown) {}

int HeadlessSchedule::prepare() {
    const TimePointFile file(session_.programDir());
    if (!fs::isRegularFile(file.path())) {
        session_.printError("no time-point file " + file.path() +
                            " (the scheduled-tasks window of the program keeps its time points there)");
        return headless::kExitUsage;
    }
    const TimePointLoad loaded = file.load(points_);
    if (!loaded) {
        session_.printError("cannot read the time-point file " + file.path() + " (" + loaded.failure + ")");
        return headless::kExitUsage;
    }
    for (const std::string& note : loaded.notes) session_.printError(note);
    int due = 0;
    // Ticked points with an unreadable time are reported but not counted, so a file with only such
    // points is refused.
    for (const TimePoint& point : points_.rows()) {
        if (!point.ticked) continue;
        if (timePointSecond(point.text) < 0) session_.printError("not a time of day, never reached: " + point.text);
        else ++due;
    }
    if (due == 0) {
        session_.printError("no ticked time point in " + file.path());
        return headless::kExitUsage;
    }
    return headless::kExitDone;
}

void HeadlessSchedule::requestStop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the change cannot fall between the loop's test of the flag
        // and its sleep, where the wake-up would be lost.
        stopRequested_ = true;
    }
    wake_.notify_all();
    runner_.requestStop();
}

int HeadlessSchedule::run() {
    int code = headless::kExitDone;
    const auto finishRun = [&] {
        // A failed save sticks: later runs that end well do not reset the code.
        if (runner_.finish() != headless::kExitDone) code = headless::kExitNotSaved;
        ++runsFinished_;
    };
    schedule_.start(clock_());
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        // Deadlines advance from the previous deadline, not from the end of the work, so ticks do
        // not drift.
        next += interval_;
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stopRequested_; })) break;
        }
        // After a stall (a suspended machine) tick on from now; the schedule catches up.
        if (const auto now = std::chrono::steady_clock::now(); now - next > interval_) next = now;
        // An ended run is finished before the tick, so it no longer counts as running when a time
        // point is reached in this same tick. The zero timeout only polls.
        if (runner_.running() && runner_.waitForEnd(std::chrono::milliseconds(0))) finishRun();
        const ScheduleTick tick = schedule_.tick(points_, clock_(), runner_.running());
        if (!tick.fired()) continue;
        session_.printRow("全局", timePointReachedText(tick.text));
        runner_.start(StartTrigger::Scheduled);
    }
    // The stop reached the run as well: it ends through its summary.
    if (runner_.running()) finishRun();
    return code;
}

} // namespace vesk
