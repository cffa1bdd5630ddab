#pragma once

// The start button and the stop-one-site button, without the widgets.
// The controller makes `observer` the log's observer: every report of a run, rows and
// states alike, goes through the log's channel.
//
// Threads: start(), press(), requestStop(), requestSiteStop(), state() and
// listingMethod() may be called from any thread; start() and press() read the site
// list, so they are called on the list's thread (the window's). The run itself goes
// on on a thread the controller owns: start() takes a snapshot of every site's record,
// locks the list, and returns at once. Everything the run reports reaches the
// RunObserver (see run_observer.h for what may be done inside those calls); the end
// arrives as runFinished. The destructor stops a run and waits for its thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "article/article_source.h"
#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/run_observer.h"
#include "engine/run_options.h"
#include "engine/site_run_state.h"

namespace vesk {

// How a run was asked for.
enum class StartTrigger {
    LeftClick,   // the filtered listing from now on
    RightClick,  // the wildcard listing from now on
    Scheduled,   // listing method unchanged; a quiet run
};

enum class RunMode { SynchronousLoop, SequentialIndependent };

// One run, alive from its start to the end of its summary. Shared with the site
// threads: the flags and counters are atomics.
struct UpdateRun {
    RunMode mode = RunMode::SequentialIndependent;
    std::stop_source stop;  // every site's stop: the run's stop button
    std::atomic<int> totalPosted{0};
    std::atomic<int> runningSites{0};
    std::chrono::steady_clock::time_point startTick{};
    bool quiet = false;
    std::vector<std::unique_ptr<SiteRun>> sites;  // every row of the list, in list order

    bool stopping() const { return stop.stop_requested(); }
    // Waits `ms` milliseconds; with `stoppable`, returns early once the run is stopped.
    void wait(int ms, bool stoppable);
    // Sites finished so far, and a wait of at most `ms` milliseconds until that count has
    // moved past `seen` (or the run is stopped). Read the count before looking at
    // runningSites, so that a finish in between is not slept through.
    int finishCount();
    void waitForAFinish(int ms, int seen);
    // A site finished: its place is free.
    void siteFinished();

private:
    std::mutex waitMutex_;
    std::condition_variable_any waitCv_;
    int finishes_ = 0;  // guarded by waitMutex_
};

class UpdateRunController {
public:
    // `programDir` holds the run logs, the login failure dump and the time-point file;
    // `configPath` is the configuration file the host opened. No site ever takes any of
    // these (or the configuration's side and temporary files) for an article.
    UpdateRunController(SiteList& sites, RunOptions& options, RunLog& log, RunObserver& observer,
                        std::string programDir, std::string configPath = {});
    ~UpdateRunController();
    UpdateRunController(const UpdateRunController&) = delete;
    UpdateRunController& operator=(const UpdateRunController&) = delete;

    // Starts a run when none is going on; false otherwise. A left or right click sets
    // the listing method first.
    bool start(StartTrigger trigger);
    // The start button: a run when idle, else a stop request. Either click sets the
    // listing method, also when it only asks for a stop; a scheduled press never stops.
    void press(StartTrigger trigger);
    // Asks the run to stop: every site finishes at its next check and its request in
    // flight ends at once.
    void requestStop();
    // The stop button of the selected site: it finishes before its next article.
    void requestSiteStop(SiteId site);

    RunState state() const;
    ListingMethod listingMethod() const { return listingMethod_.load(); }
    // Blocks until no run is going on (for hosts without a window).
    void waitUntilIdle();

private:
    void setListingMethod(StartTrigger trigger);
    void runThread(UpdateRun& run);
    RunEnd runSites(UpdateRun& run);
    // Under mutex_: the new state and its observer call queued; see ObserverChannel.
    bool setStateLocked(RunState state);

    SiteList& sites_;
    RunOptions& options_;
    RunLog& log_;
    std::string programDir_;
    std::string configPath_;

    mutable std::mutex mutex_;
    std::condition_variable idleCv_;
    RunState state_ = RunState::Idle;
    std::unique_ptr<UpdateRun> current_;  // guarded by mutex_; alive until the next start
    std::thread thread_;
    std::atomic<ListingMethod> listingMethod_{ListingMethod::Wildcard};
};

} // namespace vesk
