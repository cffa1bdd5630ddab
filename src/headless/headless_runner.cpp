#include "headless/headless_runner.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "config/config_store.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// Why a run would have nothing to do, and how to give it something; empty when a site
// is ticked.
std::string nothingToRun(const HeadlessSession& session) {
    const SiteList& sites = session.sites();
    for (int row = 0; row < sites.size(); ++row)
        if (sites.isTicked(row)) return {};
    const std::string config = "--config \"" + session.configPath() + "\"";
    if (sites.size() == 0) {
        // A configuration that could not be read has said so already.
        if (session.readsAsNoSite()) return {};
        return "the configuration has no site, so the run has nothing to do; add sites with\n"
               "  vesk-tessivane-cli sites add " + config + "\n(see sites add --help), or with the window's 添加 button";
    }
    const std::string none = sites.size() == 1 ? "the configuration's one site is not ticked"
                                               : "none of the configuration's " + IntToText(sites.size()) +
                                                     " sites is ticked";
    return none + ", and only ticked sites take part in a run; tick them with\n"
                  "  vesk-tessivane-cli sites tick " + config + " all\n(or row numbers, as sites list shows them)";
}

} // namespace

// Prints every log row; keeps the date-directory formats the sites learn and the end of
// the run for the runner's thread, and writes the session's notes as the first rows of
// each run's log.
class HeadlessRunner::Printer final : public RunObserver {
public:
    explicit Printer(HeadlessSession& session) : session_(session) {}
    void setLog(RunLog* log) { log_ = log; }
    // Before a start: the run to come has not ended.
    void reset() {
        std::lock_guard lock(mutex_);
        end_.reset();
        learned_.clear();
    }
    void logOpened(const std::string&) override {
        // Called outside the log's lock: the rows queue behind this call.
        for (const std::string& note : session_.notes()) log_->line(note, "全局");
    }
    void logRow(const LogRow& row) override { session_.printRow(row); }
    void dateDirsLearned(SiteId site, const DateDirList& dirs) override {
        std::lock_guard lock(mutex_);
        learned_[site] = dirs;
    }
    void runFinished(const RunEnd& end) override {
        {
            std::lock_guard lock(mutex_);
            end_ = end;
        }
        ended_.notify_all();
    }
    bool waitForEnd(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, timeout, [this] { return end_.has_value(); });
    }
    RunEnd end() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return end_.has_value(); });
        return *end_;
    }
    std::map<SiteId, DateDirList> takeLearned() {
        std::lock_guard lock(mutex_);
        return std::move(learned_);
    }

private:
    HeadlessSession& session_;
    RunLog* log_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<RunEnd> end_;
    std::map<SiteId, DateDirList> learned_;
};

HeadlessRunner::HeadlessRunner(Desktop& desktop, HeadlessSession& session, HeadlessShutdown shutdown)
    : desktop_(desktop), session_(session), shutdown_(shutdown) {
    options_ = std::make_unique<SettingsRunOptions>(session_.settings());
    printer_ = std::make_unique<Printer>(session_);
    log_ = std::make_unique<RunLog>(printer_.get());
    printer_->setLog(log_.get());
    controller_ = std::make_unique<UpdateRunController>(session_.sites(), *options_, *log_, *printer_,
                                                        session_.programDir(), session_.configPath());
}

HeadlessRunner::~HeadlessRunner() = default;

void HeadlessRunner::requestStop() {
    stopRequested_ = true;
    controller_->requestStop();
}

bool HeadlessRunner::start(StartTrigger trigger) {
    if (started_) return false;
    if (const std::string hint = nothingToRun(session_); !hint.empty()) session_.printError(hint);
    printer_->reset();
    if (!controller_->start(trigger)) return false;
    started_ = true;
    // A stop that came before the run began (a signal during the set-up).
    if (stopRequested_) controller_->requestStop();
    return true;
}

bool HeadlessRunner::waitForEnd(std::chrono::milliseconds timeout) {
    return started_ && printer_->waitForEnd(timeout);
}

int HeadlessRunner::run(StartTrigger trigger) {
    if (!start(trigger)) return headless::kExitUsage;
    return finish();
}

int HeadlessRunner::finish() {
    if (!started_) return headless::kExitDone;
    const RunEnd end = printer_->end();
    controller_->waitUntilIdle();
    started_ = false;

    bool saved = true;
    std::map<SiteId, DateDirList> learned = printer_->takeLearned();
    std::vector<SiteId> changed;
    for (auto& [site, dirs] : learned) {
        session_.sites().setColumnDateDirs(site, std::move(dirs));
        changed.push_back(site);
    }
    // Only what was learned is written; nothing learned, nothing to write (a file the
    // store could not read stays untouched).
    if (!changed.empty() && !saveColumnDateDirs(session_.config(), session_.sites(), changed)) {
        reportNotSaved(session_.config().writeError());
        saved = false;
    }
    if (const std::string failure = log_->failure(); !failure.empty()) {
        session_.printError(failure);
        saved = false;
    }

    if (end.action == RunEnd::Action::ShowMessage) session_.print(end.message);
    if (end.action == RunEnd::Action::Shutdown) {
        if (!saveGlobalSettings(session_.config(), session_.settings())) {
            reportNotSaved(session_.config().writeError());
            saved = false;
        }
        switch (shutdown_) {
        case HeadlessShutdown::Allowed:
            session_.print("更新完毕，准备关机..");
            if (const ShutdownResult shut = desktop_.shutDown(); !shut.accepted)
                session_.printError("关机请求被拒绝：" + shut.reason);
            break;
        case HeadlessShutdown::NeedsFlag:
            session_.print("更新完成自动关机 is set; not shutting down without --allow-shutdown");
            break;
        }
    }
    return saved ? headless::kExitDone : headless::kExitNotSaved;
}

void HeadlessRunner::reportNotSaved(int error) { log_->line(session_.notSaved(error), "全局"); }

} // namespace vesk
