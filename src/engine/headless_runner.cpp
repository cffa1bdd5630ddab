#include "engine/headless_runner.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "config/config_store.h"
#include "platform/file_system.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {

// Every log row as one UTF-8 line: time TAB label TAB message. Keeps the date-directory
// formats the sites learn and the end of the run for the runner's thread.
class HeadlessRunner::Printer final : public RunObserver {
public:
    explicit Printer(std::FILE* out) : out_(out) {}
    void logRow(const LogRow& row) override {
        const std::string line = GbkToUtf8(row.time + "\t" + row.label + "\t" + row.message) + "\n";
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
    }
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
    RunEnd waitForEnd() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return end_.has_value(); });
        return *end_;
    }
    std::map<SiteId, DateDirList> takeLearned() {
        std::lock_guard lock(mutex_);
        return std::move(learned_);
    }

private:
    std::FILE* out_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<RunEnd> end_;
    std::map<SiteId, DateDirList> learned_;
};

namespace {

void print(std::FILE* f, const std::string& gbkText) {
    const std::string utf8 = GbkToUtf8(gbkText) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fflush(f);
}

} // namespace

HeadlessRunner::HeadlessRunner(Desktop& desktop, std::FILE* out, std::FILE* err)
    : desktop_(desktop), out_(out), err_(err) {}

HeadlessRunner::~HeadlessRunner() = default;

std::string HeadlessRunner::usage() {
    return "usage: vesk-tessivane-cli run --config FILE [--wildcard] [--allow-shutdown]";
}

int HeadlessRunner::prepare(const std::vector<std::string>& args) {
    std::string configPath;
    bool haveRun = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "run" && !haveRun) haveRun = true;
        else if (a == "--config" && i + 1 < args.size()) configPath = args[++i];
        else if (a == "--wildcard") wildcard_ = true;
        else if (a == "--allow-shutdown") allowShutdown_ = true;
        else {
            print(err_, "unknown argument: " + fs::fromNative(a) + "\n" + usage());
            return kExitUsage;
        }
    }
    if (!haveRun || configPath.empty()) {
        print(err_, usage());
        return kExitUsage;
    }

    // Arguments arrive in the file system's encoding; the engine keeps GBK paths.
    const std::string path = fs::fromNative(configPath);
    if (!fs::isRegularFile(path)) {
        print(err_, "cannot open the configuration file: " + path);
        return kExitUsage;
    }
    switch (config_.open(path)) {
    case ConfigOpenResult::Opened: break;
    case ConfigOpenResult::InUse: print(err_, configInUseMessage(path)); return kExitUsage;
    case ConfigOpenResult::Failed: print(err_, "cannot open the configuration file: " + path); return kExitUsage;
    }
    programDir_ = fs::parentPath(path);
    if (programDir_.empty()) programDir_ = ".";

    settings_ = loadGlobalSettings(config_, GlobalSettings{});
    sites_.setStore(&config_);
    loadSiteList(config_, sites_);

    options_ = std::make_unique<SettingsRunOptions>(settings_);
    printer_ = std::make_unique<Printer>(out_);
    log_ = std::make_unique<RunLog>(printer_.get());
    controller_ = std::make_unique<UpdateRunController>(sites_, *options_, *log_, *printer_, programDir_);
    return kExitDone;
}

void HeadlessRunner::requestStop() {
    stopRequested_ = true;
    if (controller_) controller_->requestStop();
}

int HeadlessRunner::run() {
    if (!controller_) return kExitUsage;
    const StartTrigger trigger = wildcard_ ? StartTrigger::RightClick : StartTrigger::LeftClick;
    controller_->start(trigger);
    // A stop that came before the run began (a signal during the set-up).
    if (stopRequested_) controller_->requestStop();
    const RunEnd end = printer_->waitForEnd();
    controller_->waitUntilIdle();

    for (auto& [site, dirs] : printer_->takeLearned()) sites_.setColumnDateDirs(site, std::move(dirs));
    saveSiteList(config_, sites_);

    if (end.action == RunEnd::Action::ShowMessage) print(out_, end.message);
    if (end.action == RunEnd::Action::Shutdown) {
        saveGlobalSettings(config_, settings_);
        if (allowShutdown_) {
            print(out_, "更新完毕，准备关机..");
            if (const ShutdownResult shut = desktop_.shutDown(); !shut.accepted) print(err_, "关机请求被拒绝：" + shut.reason);
        } else {
            print(out_, "更新完成自动关机 is set; not shutting down without --allow-shutdown");
        }
    }
    return kExitDone;
}

} // namespace vesk
