/*
 * Drives one update run from the command line and turns its result into an exit status. prepare()
 * reads the arguments, opens the configuration and builds the objects the run needs; run() starts
 * the controller and blocks until the run has ended. While it runs, the Printer receives the
 * observer calls, prints rows as they come and keeps the end and the learned formats under its own
 * lock. The calling thread takes those two only afterwards, so the site list and the configuration
 * are changed by that thread alone.
 */
#include "engine/headless_runner.h"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "config/config_store.h"
#include "engine/config_warning.h"
#include "platform/file_system.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {

// Every log row as one UTF-8 line: time TAB label TAB message. Keeps the date-directory
// formats the sites learn and the end of the run for the runner's thread, and writes
// the notes of the set-up as the first rows of the run's log.
class HeadlessRunner::Printer final : public RunObserver {
public:
    explicit Printer(std::FILE* out) : out_(out) {}
    // Must be set before the run starts, since logOpened() uses both the log and the notes.
    void setNotes(RunLog* log, std::vector<std::string> notes) {
        log_ = log;
        notes_ = std::move(notes);
    }
    void logOpened(const std::string&) override {
        // Called outside the log's lock: the rows queue behind this call.
        for (const std::string& note : notes_) log_->line(note, "全局");
    }
    // Needs no lock, because the channel passes calls on one at a time. The flush makes a row
    // visible at once, even when the output is a pipe or a file.
    void logRow(const LogRow& row) override {
        const std::string line = GbkToUtf8(row.time + "\t" + row.label + "\t" + row.message) + "\n";
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
    }
    void dateDirsLearned(SiteId site, const DateDirList& dirs) override {
        std::lock_guard lock(mutex_);
        // Replaces an earlier list of the same site; each call carries the whole list, so nothing
        // has to be merged.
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
        // The predicate also covers a run that ended before this wait began, when the notification
        // has already gone by.
        ended_.wait(lock, [this] { return end_.has_value(); });
        return *end_;
    }
    std::map<SiteId, DateDirList> takeLearned() {
        std::lock_guard lock(mutex_);
        return std::move(learned_);
    }

private:
    std::FILE* out_;
    RunLog* log_ = nullptr;
    std::vector<std::string> notes_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<RunEnd> end_;
    std::map<SiteId, DateDirList> learned_;
};

namespace {

// Takes GBK, as the engine's texts are, and writes UTF-8. Plain ASCII such as the usage text comes
// through unchanged.
void print(std::FILE* f, const std::string& gbkText) {
    const std::string utf8 = GbkToUtf8(gbkText) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fflush(f);
}

} // namespace

HeadlessRunner::HeadlessRunner(Desktop& desktop, std::FILE* out, std::FILE* err)
    : desktop_(desktop), out_(out), err_(err) {}

// Defined here because deleting the Printer needs its full type. Members go in reverse order of
// declaration: the controller first, then the log, the printer and the options it was built on.
HeadlessRunner::~HeadlessRunner() = default;

std::string HeadlessRunner::usage() {
    return "usage: vesk-tessivane-cli run --config FILE [--wildcard] [--allow-shutdown]\n"
           "exit status: 0 the run ended; 2 bad arguments, or a configuration that cannot be opened;\n"
           "             3 the run ended, but the configuration or the run log could not be written";
}

// Returns kExitDone only with controller_ set, which is what run() checks. An argument is accepted
// only in its own place: a second "run", or "--config" as the last word without a file, ends up as
// an unknown argument. When --config is given twice, the later file counts.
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
    configPath_ = path;
    programDir_ = fs::parentPath(path);
    // A bare file name has no parent, so the run's files go to the current directory.
    if (programDir_.empty()) programDir_ = ".";

    settings_ = loadGlobalSettings(config_, GlobalSettings{});
    sites_.setStore(&config_);
    const SiteListLoad loaded = loadSiteList(config_, sites_);
    std::vector<std::string> notes;
    // The warning is no reason to give up. It goes to the error stream now and into the run's log
    // once that is opened.
    if (std::string warning = unreadSitesWarning(path, config_.text(), loaded.added); !warning.empty()) {
        print(err_, warning);
        notes.push_back(std::move(warning));
    }

    options_ = std::make_unique<SettingsRunOptions>(settings_);
    // The log needs the printer as its observer and the printer needs the log for its notes, so
    // the notes are handed over only when both exist.
    printer_ = std::make_unique<Printer>(out_);
    log_ = std::make_unique<RunLog>(printer_.get());
    printer_->setNotes(log_.get(), std::move(notes));
    controller_ = std::make_unique<UpdateRunController>(sites_, *options_, *log_, *printer_, programDir_, path);
    return kExitDone;
}

void HeadlessRunner::requestStop() {
    // Set first, so that a stop arriving before there is a controller is remembered; run() passes
    // it on after start().
    stopRequested_ = true;
    if (controller_) controller_->requestStop();
}

int HeadlessRunner::run() {
    if (!controller_) return kExitUsage;
    const StartTrigger trigger = wildcard_ ? StartTrigger::RightClick : StartTrigger::LeftClick;
    controller_->start(trigger);
    // A stop that came before the run began (a signal during the set-up).
    if (stopRequested_) controller_->requestStop();
    // runFinished() is the last call of a run, so the learned lists are complete from here on.
    const RunEnd end = printer_->waitForEnd();
    controller_->waitUntilIdle();

    bool saved = true;
    std::map<SiteId, DateDirList> learned = printer_->takeLearned();
    for (auto& [site, dirs] : learned) sites_.setColumnDateDirs(site, std::move(dirs));
    // Nothing learned, nothing to write: a file the store could not read stays untouched.
    if (!learned.empty() && !saveSiteList(config_, sites_)) {
        reportNotSaved(errno);
        saved = false;
    }
    // The log keeps its failure after the run, so a file that broke early still gives exit status
    // 3.
    if (const std::string failure = log_->failure(); !failure.empty()) {
        print(err_, failure);
        saved = false;
    }

    if (end.action == RunEnd::Action::ShowMessage) print(out_, end.message);
    // The settings are saved before the machine may go down. A failed save changes the exit status
    // but does not hold back the shutdown; a refused shutdown is only printed.
    if (end.action == RunEnd::Action::Shutdown) {
        if (!saveGlobalSettings(config_, settings_)) {
            reportNotSaved(errno);
            saved = false;
        }
        if (allowShutdown_) {
            print(out_, "更新完毕，准备关机..");
            if (const ShutdownResult shut = desktop_.shutDown(); !shut.accepted) print(err_, "关机请求被拒绝：" + shut.reason);
        } else {
            print(out_, "更新完成自动关机 is set; not shutting down without --allow-shutdown");
        }
    }
    return saved ? kExitDone : kExitNotSaved;
}

void HeadlessRunner::reportNotSaved(int error) {
    // The store gives no reason of its own; errno is still that of the write it failed on.
    const std::string message = "配置文件无法写入：" + configPath_ + "（" + fs::errorText(error) + "）";
    // The row reaches the output through the Printer even when the log has no open file.
    log_->line(message, "全局");
    print(err_, message);
}

} // namespace vesk
