#pragma once

// The scheduled task without a window: the ticked time points of the program
// directory's "时间点.计划任务", loaded once, each starting an unattended run every day
// by the same rule as the window's task (a late tick still fires). One run at a time;
// a time point reached during a run is dropped. Runs until a stop, which ends a run in
// progress through its summary.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "headless/headless_runner.h"
#include "engine/task_schedule.h"
#include "engine/time_points.h"
#include "text/date_time.h"

namespace vesk {

class HeadlessSchedule {
public:
    using Clock = std::function<DateTime()>;

    // `shutdown`: what a run that ends with the shutdown option set does; by default the
    // task goes on (Allowed with `schedule --allow-shutdown`).
    HeadlessSchedule(Desktop& desktop, HeadlessSession& session, Clock clock = DateTime::now,
                     HeadlessShutdown shutdown = HeadlessShutdown::NeedsFlag);

    // Loads the time points. kExitDone when one is ticked, else kExitUsage with the
    // reason on the error stream (no file, a file that cannot be read, nothing ticked).
    int prepare();
    // Ticks until a stop. kExitDone, or kExitNotSaved when a run's configuration or
    // log could not be written.
    int run();
    // From any thread (a signal).
    void requestStop();

    // How often the clock is looked at: a second, shorter in tests.
    void setTickInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    // Runs that have ended and been followed up (their findings saved); from any thread.
    // Until then the task counts the run as going on, and time points reached are dropped.
    int runsFinished() const { return runsFinished_.load(); }

private:
    HeadlessSession& session_;
    Clock clock_;
    HeadlessRunner runner_;
    TimePointList points_;
    TaskSchedule schedule_;
    std::chrono::milliseconds interval_{1000};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::atomic<int> runsFinished_{0};
};

} // namespace vesk
