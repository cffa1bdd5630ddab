#include "engine/headless_runner.h"

#include <chrono>
#include <map>
#include <thread>

#include "config/config_store.h"
#include "platform/file_system.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {

// The run options of a headless run: the stored global settings, fixed for the run.
class HeadlessRunner::Options final : public RunOptions {
public:
    explicit Options(const GlobalSettings& s) : s_(s) {}
    bool synchronousLoop() const override { return s_.synchronousLoop; }
    std::string loopInterval() const override { return s_.loopInterval; }
    std::string parallelSites() const override { return s_.parallelSites; }
    bool globalCountEnabled() const override { return s_.globalCountEnabled; }
    std::string globalCount() const override { return s_.globalCount; }
    bool postInReadOrder() const override { return s_.postInReadOrder; }
    bool retryOnFailure() const override { return s_.retryOnFailure; }
    bool shutdownWhenDone() const override { return s_.shutdownWhenDone; }
    int accessMode() const override { return s_.accessMode; }

private:
    GlobalSettings s_;
};

// Every log row as one UTF-8 line: time TAB label TAB message. Keeps the date-directory
// formats the sites learn until the run is over.
class HeadlessRunner::Printer final : public RunObserver {
public:
    using DateDirs = std::vector<std::pair<std::string, std::string>>;

    explicit Printer(std::FILE* out) : out_(out) {}
    void logRow(const LogRow& row) override {
        const std::string line = GbkToUtf8(row.time + "\t" + row.label + "\t" + row.message) + "\n";
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
    }
    void columnDateDirsLearned(int row, const DateDirs& dirs) override {
        std::lock_guard lock(mutex_);
        learned_[row] = dirs;
    }
    std::map<int, DateDirs> takeLearned() {
        std::lock_guard lock(mutex_);
        return std::move(learned_);
    }

private:
    std::FILE* out_;
    std::mutex mutex_;
    std::map<int, DateDirs> learned_;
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

    options_ = std::make_unique<Options>(settings_);
    printer_ = std::make_unique<Printer>(out_);
    log_ = std::make_unique<RunLog>(printer_.get());
    controller_ = std::make_unique<UpdateRunController>(sites_, *options_, *log_, *printer_, programDir_);
    return kExitDone;
}

void HeadlessRunner::requestStop() { stopRequested_ = true; }

int HeadlessRunner::run() {
    if (!controller_) return kExitUsage;
    controller_->setSaveBeforeShutdown([this] { saveGlobalSettings(config_, settings_); });
    const StartTrigger trigger = wildcard_ ? StartTrigger::RightClick : StartTrigger::LeftClick;

    // Hands a stop request (a signal, maybe one that came before the run began) to the
    // run as a second click on the start button would.
    std::atomic<bool> finished{false};
    std::thread stopper([&] {
        bool handed = false;
        while (!finished) {
            if (stopRequested_ && !handed && controller_->caption() == UpdateRunController::runningCaption()) {
                controller_->startOrStop(trigger);
                handed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const UpdateRunController::Result result = controller_->startOrStop(trigger);
    finished = true;
    stopper.join();

    for (auto& [row, dirs] : printer_->takeLearned())
        if (sites_.validRow(row)) sites_.entry(row).config.columnDateDirs = std::move(dirs);
    saveSiteList(config_, sites_);

    if (result.end.action == RunEnd::Action::ShowMessage) print(out_, result.end.message);
    if (result.end.action == RunEnd::Action::Shutdown) {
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
