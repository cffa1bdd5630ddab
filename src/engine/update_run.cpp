#include "engine/update_run.h"

#include <memory>
#include <thread>
#include <vector>

#include "engine/site_worker.h"
#include "text/random_source.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr const char* kIdle = "开始站群更新";
constexpr const char* kRunning = "停止站群更新";
constexpr const char* kStopping = "正在停止中..";
constexpr int kLaunchPollMs = 100;

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A count box read as a number; below 1 or not a number counts as 1.
int parallelLimit(const std::string& text) { return std::max(1, TextToInt(text)); }

} // namespace

void UpdateRun::requestStop() {
    {
        std::lock_guard lock(waitMutex);
        stopAll = true;
    }
    waitCv.notify_all();
}

void UpdateRun::wait(int ms, bool stoppable) {
    if (ms <= 0) return;
    std::unique_lock lock(waitMutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (stoppable) waitCv.wait_until(lock, until, [this] { return stopAll.load(); });
    else
        while (waitCv.wait_until(lock, until) != std::cv_status::timeout) {
        }
}

UpdateRunController::UpdateRunController(SiteList& sites, RunOptions& options, RunLog& log, RunObserver& observer,
                                         std::string programDir)
    : sites_(sites), options_(options), log_(log), observer_(observer), programDir_(std::move(programDir)),
      caption_(kIdle) {}

const char* UpdateRunController::idleCaption() { return kIdle; }
const char* UpdateRunController::runningCaption() { return kRunning; }
const char* UpdateRunController::stoppingCaption() { return kStopping; }

std::string UpdateRunController::caption() const {
    std::lock_guard lock(captionMutex_);
    return caption_;
}

bool UpdateRunController::running() const { return caption() != kIdle; }

UpdateRunController::Result UpdateRunController::startOrStop(StartTrigger trigger) {
    // Either click sets the listing method, also when it only asks for a stop.
    if (trigger == StartTrigger::LeftClick) listingMethod_ = ListingMethod::Filtered;
    if (trigger == StartTrigger::RightClick) listingMethod_ = ListingMethod::Wildcard;

    auto run = std::make_unique<UpdateRun>();
    {
        std::lock_guard lock(captionMutex_);
        if (caption_ != kIdle) {
            if (trigger == StartTrigger::Scheduled) return {};  // scheduled starts only when idle
            caption_ = kStopping;
            if (current_) current_->requestStop();
            run.reset();
        } else {
            caption_ = kRunning;
            current_ = run.get();
        }
    }
    if (!run) {
        observer_.startCaptionChanged(kStopping);
        return {};
    }
    Result result;
    result.started = true;
    result.end = this->run(*run, trigger);
    return result;
}

void UpdateRunController::requestSiteStop(int row) {
    if (!sites_.validRow(row)) {
        observer_.stopSiteButtonEnabled(false);
        return;
    }
    SiteEntry& entry = sites_.entry(row);
    if (entry.config.enabled && !entry.runState.finished) entry.runState.stopRequested = true;
}

RunEnd UpdateRunController::run(UpdateRun& run, StartTrigger trigger) {
    run.mode = options_.synchronousLoop() ? RunMode::SynchronousLoop : RunMode::SequentialIndependent;
    run.quiet = trigger == StartTrigger::Scheduled;
    observer_.startCaptionChanged(kRunning);
    observer_.stopSiteButtonVisible(true);
    observer_.runControlsLocked(true);

    run.startTick = std::chrono::steady_clock::now();
    ReseedRandomFromClock();

    RunContext ctx{run, sites_, options_, log_, observer_, AdminContext{}, [this] { return listingMethod_.load(); }};
    ctx.admin.accessMode = [this] { return options_.accessMode(); };
    ctx.admin.programDir = programDir_;

    log_.open(programDir_, DateTime::now());
    ctx.logGlobal(std::string("站群更新开始，当前时间点是：") + formatDateTime(0));
    const bool synchronous = run.mode == RunMode::SynchronousLoop;
    if (synchronous) ctx.logGlobal("正在进行更新前的准备工作(如登录站点、读取待更新文章列表等等)...");

    for (int row = 0; row < sites_.size(); ++row) {
        SiteEntry& entry = sites_.entry(row);
        if (!entry.config.enabled) observer_.siteRowGreyed(row, true);
        entry.runState.stopRequested = false;
        entry.runState.finished = false;
        entry.runState.counted = false;
        entry.runState.successCount = 0;
        entry.runState.runConfig = entry.config;
    }

    run.runningSites = 0;
    std::vector<std::thread> threads;
    for (int row = 0; row < sites_.size() && !run.stopAll; ++row) {
        SiteEntry& entry = sites_.entry(row);
        if (!entry.config.enabled || entry.runState.finished) continue;
        ++run.runningSites;
        entry.runState.counted = true;
        if (synchronous) {
            prepareSite(ctx, row, 0);
            continue;
        }
        threads.emplace_back([&ctx, row] { runSiteThread(ctx, row); });
        run.wait(kLaunchPollMs, true);
        while (!run.stopAll && parallelLimit(options_.parallelSites()) <= run.runningSites)
            run.wait(kLaunchPollMs, true);
    }

    if (!synchronous) {
        while (run.runningSites > 0) run.wait(kLaunchPollMs, false);
    }
    // The last "已停止更新" rows come before the summary.
    for (std::thread& t : threads) t.join();

    if (run.stopAll) ctx.logGlobal("已强制全部停止更新");
    else if (synchronous) ctx.logGlobal("更新前的准备工作已就绪");

    if (synchronous && !run.stopAll && options_.synchronousLoop()) {
        while (run.runningSites != 0) {
            for (int row = 0; row < sites_.size(); ++row) postNextArticle(ctx, row, true);
            const float interval = TextToFloat(options_.loopInterval());
            run.wait(static_cast<int>(static_cast<double>(interval) * 1000.0), true);
        }
    }

    // Summary.
    for (int row = 0; row < sites_.size(); ++row) observer_.siteRowGreyed(row, false);
    ctx.logGlobal(std::string("站群更新结束，当前时间点是：") + formatDateTime(0));
    ctx.logGlobal("下面是本次更新的站点情况一览表");
    for (int row = 0; row < sites_.size(); ++row) {
        const SiteEntry& entry = sites_.entry(row);
        if (!entry.config.enabled) continue;
        const int limit = ctx.siteLimit(entry.config);
        const int shown = limit > 0 ? limit : entry.runState.articleCount;
        ctx.logSite(row, "实际更新 " + IntToText(entry.runState.successCount) + " 篇（设置更新 " + IntToText(shown) +
                             " 篇，读取文章数 " + IntToText(entry.runState.articleCount) + " 篇）");
    }
    const std::string duration = formatDuration(elapsedMs(run.startTick));
    const int total = run.totalPosted;
    ctx.logGlobal("总更新了 " + IntToText(total) + " 篇文章，更新耗费 " + duration);
    log_.close();

    observer_.runControlsLocked(false);
    observer_.stopSiteButtonVisible(false);
    {
        std::lock_guard lock(captionMutex_);
        caption_ = kIdle;
        current_ = nullptr;
    }
    observer_.startCaptionChanged(kIdle);

    RunEnd end;
    end.totalPosted = total;
    if (options_.shutdownWhenDone()) {
        if (saveBeforeShutdown_) saveBeforeShutdown_();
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
