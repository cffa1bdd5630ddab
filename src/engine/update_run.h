#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "article/article_source.h"
#include "cms/admin_site.h"
#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/run_observer.h"
#include "engine/run_options.h"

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
    std::atomic<bool> stopAll{false};
    std::atomic<int> totalPosted{0};
    std::atomic<int> runningSites{0};
    std::chrono::steady_clock::time_point startTick{};
    bool quiet = false;

    // Wakes every wait that ends early on stopAll.
    std::mutex waitMutex;
    std::condition_variable waitCv;
    void requestStop();
    // Waits `ms` milliseconds; with `stoppable`, returns early once stopAll is set.
    void wait(int ms, bool stoppable);
};

// What the host does once a run has ended.
struct RunEnd {
    enum class Action {
        ShowMessage,  // show `message` ("更新完成！...")
        HideLog,      // a scheduled run: no message; hide the log window if shown
        Shutdown,     // the global settings were saved: open the shutdown countdown
    };
    Action action = Action::ShowMessage;
    std::string message;
    int totalPosted = 0;
};

// The start button and the stop-one-site button. The host calls startOrStop from any
// thread but the window thread for a start (it returns when the run has ended) and
// from anywhere for a stop request (it returns at once).
class UpdateRunController {
public:
    UpdateRunController(SiteList& sites, RunOptions& options, RunLog& log, RunObserver& observer,
                        std::string programDir);

    // Called right before the shutdown hand-over (the host's global save).
    void setSaveBeforeShutdown(std::function<void()> save) { saveBeforeShutdown_ = std::move(save); }

    static const char* idleCaption();      // "开始站群更新"
    static const char* runningCaption();   // "停止站群更新"
    static const char* stoppingCaption();  // "正在停止中.."

    // Starts a run when the start button reads "开始站群更新" and returns its end;
    // otherwise asks the running one to stop and returns an empty result (started false).
    struct Result {
        bool started = false;
        RunEnd end;
    };
    Result startOrStop(StartTrigger trigger);
    // The stop button of the selected row (-1: none selected).
    void requestSiteStop(int row);

    std::string caption() const;
    bool running() const;
    ListingMethod listingMethod() const { return listingMethod_.load(); }

private:
    RunEnd run(UpdateRun& run, StartTrigger trigger);

    SiteList& sites_;
    RunOptions& options_;
    RunLog& log_;
    RunObserver& observer_;
    std::string programDir_;
    std::function<void()> saveBeforeShutdown_;

    mutable std::mutex captionMutex_;
    std::string caption_;
    std::atomic<ListingMethod> listingMethod_{ListingMethod::Wildcard};
    UpdateRun* current_ = nullptr;  // guarded by captionMutex_
};

} // namespace vesk
