/*
 * Carries out one update of all enabled sites on a thread the controller owns, from the start
 * request to the summary. start() copies the site records into an UpdateRun and launches
 * runThread(), which lets runSites() do the work and then reports the end. runSites() either
 * prepares the sites in turn and posts in rounds on that one thread, or gives each site its own
 * thread within the parallel limit. mutex_ guards the state and the current run; observer calls
 * are queued under it and delivered after it is released.
 */
#include "engine/update_run.h"

#include "cms/admin_login.h"
#include "config/config_file.h"
#include "engine/site_worker.h"
#include "engine/time_points.h"
#include "platform/file_system.h"
#include "text/random_source.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr int kLaunchPollMs = 100;

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

ProgramFiles programFiles(const std::string& programDir, const std::string& configPath, const AdminContext& admin) {
    ProgramFiles own;
    own.files = {fs::joinPath(admin.dumpFolder(), loginFailureDumpName()),
                 fs::joinPath(programDir, TimePointFile::fileName())};
    own.folders = {RunLog::folderOf(programDir)};
    // The configuration path is optional; without one there is no file or side folder of it to
    // exclude.
    if (!configPath.empty()) {
        own.files.push_back(configPath);
        own.folders.push_back(ConfigFile::sideFolderOf(configPath));
    }
    return own;
}

} // namespace

void UpdateRun::wait(int ms, bool stoppable) {
    if (ms <= 0) return;
    const auto duration = std::chrono::milliseconds(ms);
    if (!stoppable) {
        std::this_thread::sleep_for(duration);
        return;
    }
    std::unique_lock lock(waitMutex_);
    // The predicate is always false, so a finishing site's notify does not cut the pause short;
    // only the time or a stop request ends it.
    waitCv_.wait_for(lock, stop.get_token(), duration, [] { return false; });
}

int UpdateRun::finishCount() {
    std::lock_guard lock(waitMutex_);
    return finishes_;
}

// Returns at once when a site has finished since `seen` was read, because the predicate is tested
// before sleeping.
void UpdateRun::waitForAFinish(int ms, int seen) {
    std::unique_lock lock(waitMutex_);
    waitCv_.wait_for(lock, stop.get_token(), std::chrono::milliseconds(ms), [&] { return finishes_ != seen; });
}

void UpdateRun::siteFinished() {
    {
        // Counted under the lock, so that a waiter cannot test the old count and then fall asleep
        // after the notify.
        std::lock_guard lock(waitMutex_);
        ++finishes_;
    }
    waitCv_.notify_all();
}

// The sites, options and log are kept by reference and used by the run's thread, so they must
// outlive the controller.
UpdateRunController::UpdateRunController(SiteList& sites, RunOptions& options, RunLog& log, RunObserver& observer,
                                         std::string programDir, std::string configPath)
    : sites_(sites), options_(options), log_(log), programDir_(std::move(programDir)),
      configPath_(std::move(configPath)) {
    // One channel carries the rows and the states, so the host sees them in one order.
    log_.setObserver(&observer);
}

UpdateRunController::~UpdateRunController() {
    requestStop();
    // Needed even when idle: a thread that has ended stays joinable, and destroying a joinable
    // std::thread terminates the program.
    if (thread_.joinable()) thread_.join();
}

void UpdateRunController::setListingMethod(StartTrigger trigger) {
    if (trigger == StartTrigger::LeftClick) listingMethod_ = ListingMethod::Filtered;
    if (trigger == StartTrigger::RightClick) listingMethod_ = ListingMethod::Wildcard;
}

RunState UpdateRunController::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Queuing under mutex_ keeps the observer's calls in the order of the state changes. The result
// tells the caller to deliver once the mutex is released, so that an observer calling state() does
// not deadlock.
bool UpdateRunController::setStateLocked(RunState state) {
    state_ = state;
    return log_.channel().enqueue([state](RunObserver& o) { o.runStateChanged(state); });
}

// Idle is set before the last observer calls are delivered, so this may return before runFinished
// has reached the observer.
void UpdateRunController::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idleCv_.wait(lock, [this] { return state_ == RunState::Idle; });
}

bool UpdateRunController::start(StartTrigger trigger) {
    setListingMethod(trigger);
    {
        std::lock_guard lock(mutex_);
        if (state_ != RunState::Idle) return false;
    }
    // The previous run's thread has nothing left but its last observer calls.
    if (thread_.joinable()) {
        // An observer call on the run's own thread can get here once the state is Idle; a thread
        // cannot join itself, so the start is refused.
        if (thread_.get_id() == std::this_thread::get_id()) return false;
        thread_.join();
    }

    auto run = std::make_unique<UpdateRun>();
    run->mode = options_.synchronousLoop() ? RunMode::SynchronousLoop : RunMode::SequentialIndependent;
    run->quiet = trigger == StartTrigger::Scheduled;
    // The run works on the records as they are now; the list stays locked meanwhile.
    run->sites.reserve(static_cast<size_t>(sites_.size()));
    for (int row = 0; row < sites_.size(); ++row) {
        auto site = std::make_unique<SiteRun>(sites_.idAt(row), sites_.config(row));
        SiteRun* raw = site.get();
        // A stop of the run is passed on to each site's own stop source. The raw pointer stays
        // good because the SiteRun is on the heap and does not move with its unique_ptr.
        site->runStopLink.emplace(run->stop.get_token(), [raw] { raw->stop.request_stop(); });
        run->sites.push_back(std::move(site));
    }
    sites_.setRunInProgress(true);
    UpdateRun* raw = run.get();
    bool deliver;
    {
        // Running is set before the thread exists, so it cannot overwrite the Idle that a very
        // short run sets at its end. The previous run is freed here, its thread already joined.
        std::lock_guard lock(mutex_);
        current_ = std::move(run);
        deliver = setStateLocked(RunState::Running);
    }
    if (deliver) log_.channel().deliver();
    thread_ = std::thread([this, raw] { runThread(*raw); });
    return true;
}

void UpdateRunController::press(StartTrigger trigger) {
    if (start(trigger)) return;
    if (trigger != StartTrigger::Scheduled) requestStop();
}

void UpdateRunController::requestStop() {
    bool deliver;
    {
        std::lock_guard lock(mutex_);
        if (state_ == RunState::Idle || !current_) return;
        // Stop callbacks run right here, on the calling thread and with mutex_ held, so none of
        // them may take mutex_.
        current_->stop.request_stop();
        deliver = setStateLocked(RunState::Stopping);
    }
    if (deliver) log_.channel().deliver();
}

void UpdateRunController::requestSiteStop(SiteId id) {
    std::lock_guard lock(mutex_);
    if (state_ == RunState::Idle || !current_) return;
    for (const auto& site : current_->sites) {
        if (site->id != id) continue;
        // Only this site's stop source is triggered, so the run and the other sites go on. An
        // excluded or finished site is left alone.
        if (site->config.enabled && !site->state.finished) {
            site->state.stopRequested = true;
            site->stop.request_stop();
        }
        return;
    }
}

void UpdateRunController::runThread(UpdateRun& run) {
    const RunEnd end = runSites(run);
    // The list is unlocked before Idle is published, so whoever sees Idle finds the list free.
    sites_.setRunInProgress(false);
    bool deliver;
    {
        std::lock_guard lock(mutex_);
        deliver = setStateLocked(RunState::Idle);
        // The enqueue stands left of the || so that it runs even when deliver is already true.
        // Sharing the lock with Idle puts runFinished ahead of the next run's Running.
        deliver = log_.channel().enqueue([end](RunObserver& o) { o.runFinished(end); }) || deliver;
    }
    idleCv_.notify_all();
    if (deliver) log_.channel().deliver();
}

RunEnd UpdateRunController::runSites(UpdateRun& run) {
    run.startTick = std::chrono::steady_clock::now();
    ReseedRandomFromClock();

    RunContext ctx{run, options_, log_, AdminContext{}, [this] { return listingMethod_.load(); }};
    ctx.admin.accessMode = [this] { return static_cast<int>(options_.accessMode()); };
    ctx.admin.programDir = programDir_;
    ctx.programFiles = programFiles(programDir_, configPath_, ctx.admin);

    log_.open(programDir_, DateTime::now());
    ctx.logGlobal(std::string("站群更新开始，当前时间点是：") + formatDateTime(0));
    if (const std::string failure = log_.failure(); !failure.empty()) ctx.logGlobal(failure);
    const bool synchronous = run.mode == RunMode::SynchronousLoop;
    if (synchronous) ctx.logGlobal("正在进行更新前的准备工作(如登录站点、读取待更新文章列表等等)...");

    for (const auto& site : run.sites)
        ctx.siteState(*site, site->config.enabled ? SitePhase::Waiting : SitePhase::Excluded);

    run.runningSites = 0;
    // Each thread holds references to ctx, a local of this function, so all must be joined before
    // it returns.
    std::vector<std::thread> threads;
    for (const auto& owned : run.sites) {
        if (run.stopping()) break;
        SiteRun& site = *owned;
        if (!site.config.enabled || site.state.finished) continue;
        // Counted before the thread starts, so that the limit check and the wait for zero below
        // include this site.
        ++run.runningSites;
        site.state.counted = true;
        ctx.siteState(site, SitePhase::Running);
        if (synchronous) {
            prepareSite(ctx, site, 0);
            continue;
        }
        threads.emplace_back([&ctx, &site] { runSiteThread(ctx, site); });
        run.wait(kLaunchPollMs, true);
        // A place that frees up is taken at once; the count is read again at least every poll.
        for (;;) {
            // With a limit of 3 and three sites running, 3 > 3 fails and the launch waits; one
            // finish makes it 3 > 2 and the next site starts.
            const int seen = run.finishCount();
            if (run.stopping() || options_.parallelSites() > run.runningSites) break;
            run.waitForAFinish(kLaunchPollMs, seen);
        }
    }

    if (!synchronous) {
        for (;;) {
            const int seen = run.finishCount();
            if (run.runningSites == 0) break;
            run.waitForAFinish(kLaunchPollMs, seen);
        }
    }
    // The last "已停止更新" rows come before the summary.
    for (std::thread& t : threads) t.join();

    if (run.stopping()) ctx.logGlobal("已强制全部停止更新");
    else if (synchronous) ctx.logGlobal("更新前的准备工作已就绪");

    // The option is read again: if the loop was switched off during the preparation, no round is
    // posted and the summary follows.
    if (synchronous && !run.stopping() && options_.synchronousLoop()) {
        while (run.runningSites != 0) {
            // Every row gets a call in each round, excluded and finished sites too, so
            // postNextArticle() has to tell them apart. The loop itself ends only when no site is
            // running.
            for (const auto& site : run.sites) postNextArticle(ctx, *site, true);
            // Read anew each round, so a changed interval counts from the next pause; 1.5 seconds
            // gives 1500 ms.
            run.wait(millisecondsOf(options_.loopIntervalSeconds()), true);
        }
    }

    // Summary.
    ctx.logGlobal(std::string("站群更新结束，当前时间点是：") + formatDateTime(0));
    ctx.logGlobal("下面是本次更新的站点情况一览表");
    for (const auto& owned : run.sites) {
        const SiteRun& site = *owned;
        if (!site.config.enabled) continue;
        const int limit = ctx.siteLimit(site.config);
        const int found = site.state.articles.queue.count;
        // Without a limit the number found stands in for it: limit 0 with 37 found shows 37, limit
        // 20 shows 20.
        const int shown = limit > 0 ? limit : found;
        ctx.logSite(site, "实际更新 " + IntToText(site.state.successCount) + " 篇（设置更新 " + IntToText(shown) +
                              " 篇，读取文章数 " + IntToText(found) + " 篇）");
    }
    const std::string duration = formatDuration(elapsedMs(run.startTick));
    const int total = run.totalPosted;
    ctx.logGlobal("总更新了 " + IntToText(total) + " 篇文章，更新耗费 " + duration);
    log_.close();

    RunEnd end;
    end.totalPosted = total;
    end.stopped = run.stopping();
    // Read at the end, so a change during the run counts. Shutdown goes before the quiet case and
    // is chosen for a stopped run as well.
    if (options_.shutdownWhenDone()) {
        end.action = RunEnd::Action::Shutdown;
    } else if (run.quiet) {
        end.action = RunEnd::Action::HideLog;
    } else {
        end.action = RunEnd::Action::ShowMessage;
        end.message = "更新完成！总更新了 " + IntToText(total) + " 篇文章，更新耗费 " + duration;
    }
    return end;
}

} // namespace vesk
