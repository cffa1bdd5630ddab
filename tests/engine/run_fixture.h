/*
 * Runs the update engine against fake back ends inside a temporary folder and records what it
 * reports. A test adds back ends and sites, sets options and hooks, then calls run(), which builds
 * a controller for that one run and blocks until the observer has received the end. The engine
 * reads the options and calls the observer from its own threads, so both guard their state with
 * atomics or a mutex. Sites, options, log and recorded rows belong to the fixture and carry over
 * from one run to the next; clear() drops the recorded rows, states and events between runs.
 */
#pragma once

// A run over real site entries against fake back ends on loopback, with live options
// and a recording observer.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/update_run.h"
#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/site_builder.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk::test {

// Options a test changes at any moment, read by the engine from its threads through the
// hosts' own parse rules.
class LiveOptions final : public RunOptions {
public:
    std::atomic<bool> sync{false}, globalEnabled{false}, readOrder{true}, retry{false}, shutdown{false};
    std::atomic<int> mode{0};
    // The text is stored as given and parsed anew at each read, so a change takes effect at the
    // engine's next read and a malformed text goes through the same parse functions as a good one.
    void setInterval(std::string v) { std::lock_guard l(m_); interval_ = std::move(v); }
    void setParallel(std::string v) { std::lock_guard l(m_); parallel_ = std::move(v); }
    void setGlobalCount(std::string v) { std::lock_guard l(m_); global_ = std::move(v); }

    bool synchronousLoop() const override { return sync; }
    float loopIntervalSeconds() const override { std::lock_guard l(m_); return loopIntervalFromText(interval_); }
    int parallelSites() const override { std::lock_guard l(m_); return parallelSitesFromText(parallel_); }
    bool globalCountEnabled() const override { return globalEnabled; }
    int globalCount() const override { std::lock_guard l(m_); return globalCountFromText(global_); }
    bool postInReadOrder() const override { return readOrder; }
    bool retryOnFailure() const override { return retry; }
    bool shutdownWhenDone() const override { return shutdown; }
    AccessMode accessMode() const override { return accessModeFromIndex(mode); }

private:
    // Guards the three texts below; mutable because the const getters lock it too.
    mutable std::mutex m_;
    std::string interval_ = "0.01", parallel_ = "5", global_ = "0";
};

struct SiteEvent {
    SiteId site;
    SitePhase phase;
    SiteCounts counts;
};

// Everything a run reports, with hooks a test sets before the run starts (called on the
// reporting thread, outside the recorder's lock).
class RecordingObserver final : public RunObserver {
public:
    void logRow(const LogRow& row) override {
        called();
        std::function<void(const LogRow&)> hook;
        {
            // The row is stored before the hook runs, so a hook that calls rows() or count()
            // already finds it. The hook is copied here and called after the lock is released,
            // because those methods take the same mutex, which is not recursive, and would
            // deadlock.
            std::lock_guard l(m_);
            rows_.push_back(row);
            hook = onRow;
        }
        if (hook) hook(row);
    }
    void runStateChanged(RunState state) override {
        called();
        std::lock_guard l(m_);
        states_.push_back(state);
    }
    void siteStateChanged(SiteId site, SitePhase phase, SiteCounts counts) override {
        called();
        std::function<void(const SiteEvent&)> hook;
        // Built once, so that the recorded event and the one handed to the hook are equal.
        const SiteEvent event{site, phase, counts};
        {
            std::lock_guard l(m_);
            siteEvents_.push_back(event);
            hook = onSite;
        }
        if (hook) hook(event);
    }
    void dateDirsLearned(SiteId site, const DateDirList& dirs) override {
        called();
        std::lock_guard l(m_);
        learned_.emplace_back(site, dirs);
    }
    void runFinished(const RunEnd& end) override {
        called();
        {
            std::lock_guard l(m_);
            end_ = end;
        }
        ended_.notify_all();
    }

    // Waits for the end of the run that is going on and forgets it.
    RunEnd waitForEnd() {
        std::unique_lock l(m_);
        // The predicate covers a run that ended before the wait began: end_ is then already set
        // and the wait returns at once. If no run is going on and none has ended, this blocks for
        // good.
        ended_.wait(l, [this] { return end_.has_value(); });
        RunEnd end = *end_;
        // Without this the wait for the next run would return the end of this one.
        end_.reset();
        return end;
    }

    // Returns a copy taken under the lock, so a test can walk the rows while the engine still
    // reports. The filters below work on such copies and hold no lock while they loop.
    std::vector<LogRow> rows() const { std::lock_guard l(m_); return rows_; }
    std::vector<std::string> messages(const std::string& label) const {
        std::vector<std::string> out;
        for (const LogRow& r : rows())
            if (r.label == label) out.push_back(r.message);
        return out;
    }
    int count(const std::string& label, const std::string& message) const {
        int n = 0;
        // The comparison adds 1 for an exact match and 0 otherwise; a message that merely contains
        // the text is not counted.
        for (const std::string& m : messages(label)) n += m == message;
        return n;
    }
    std::vector<RunState> states() const { std::lock_guard l(m_); return states_; }
    std::vector<SiteEvent> siteEvents() const { std::lock_guard l(m_); return siteEvents_; }
    std::vector<SitePhase> phases(SiteId site) const {
        std::vector<SitePhase> out;
        for (const SiteEvent& e : siteEvents())
            if (e.site == site) out.push_back(e.phase);
        return out;
    }
    std::vector<std::pair<SiteId, DateDirList>> learned() const { std::lock_guard l(m_); return learned_; }
    // Leaves the hooks and an end that nobody has waited for in place.
    void clear() {
        std::lock_guard l(m_);
        rows_.clear();
        states_.clear();
        siteEvents_.clear();
        learned_.clear();
    }

    std::function<void(const LogRow&)> onRow;
    std::function<void(const SiteEvent&)> onSite;
    std::function<void()> onAnyCall;  // at the start of every call

private:
    void called() {
        // Called before the method takes m_, so this hook may query the observer as well. It sees
        // the state before the current call is recorded.
        if (onAnyCall) onAnyCall();
    }

    mutable std::mutex m_;
    std::condition_variable ended_;
    std::optional<RunEnd> end_;
    std::vector<LogRow> rows_;
    std::vector<RunState> states_;
    std::vector<SiteEvent> siteEvents_;
    std::vector<std::pair<SiteId, DateDirList>> learned_;
};

class RunFixture : public ::testing::Test {
protected:
    // The initialisers rely on the order in which the members are declared: dir before programDir,
    // observer before log.
    RunFixture() : programDir(fs::fromNative(dir.path())), log(&observer) {}

    fake::FakeBackend& addBackend(fake::SiteEncoding encoding = fake::SiteEncoding::Gbk,
                                  std::vector<fake::User> users = {{"admin", "secret"}}) {
        fake::Options o;
        o.encoding = encoding;
        o.users = std::move(users);
        o.columns = fake::demoColumns();
        return addBackend(std::move(o));
    }
    // A back end of its own options (a release's, say) with the demonstration's columns.
    fake::FakeBackend& addBackend(fake::Options o) {
        // An empty list is taken as not set, so a back end without users or columns cannot be
        // asked for here: no users becomes the one user admin.
        if (o.columns.empty()) o.columns = fake::demoColumns();
        if (o.users.empty()) o.users = {{"admin", "secret"}};
        // Held by pointer so that the returned reference stays valid when a later call makes the
        // vector grow.
        backends.push_back(std::make_unique<fake::FakeBackend>(o));
        // A failed start is recorded as a test failure with the back end's own error, but the test
        // goes on and still gets the reference.
        EXPECT_GT(backends.back()->start(), 0) << backends.back()->lastError();
        return *backends.back();
    }

    // A folder of `count` GBK articles "文章<i>.txt" with a body each.
    std::string articleFolder(const std::string& name, int count) {
        const std::string folder = fs::joinPath(programDir, name);
        fs::createDirectories(folder);
        // Numbers start at 1, so a count of 3 gives 文章1.txt to 文章3.txt and a count of 0 leaves an
        // empty folder.
        for (int i = 1; i <= count; ++i)
            fs::writeFile(fs::joinPath(folder, "文章" + std::to_string(i) + ".txt"),
                          "第" + std::to_string(i) + "篇的正文。\r\n第二行。");
        return folder;
    }

    // A ticked site on `backend` posting to column 2 by default.
    SiteConfig siteOn(const fake::FakeBackend& backend, const std::string& user, const std::string& folder) {
        return SiteBuilder(backend).user(user).articles(folder).columns("2").quiet();
    }

    int addSite(SiteConfig site) { return sites.appendLoaded(std::move(site)); }
    std::string label(int row) const { return SiteKey(sites.config(row)); }
    SiteId id(int row) const { return sites.idAt(row); }
    // Changes a site's record between runs.
    template <class F>
    void updateSite(int row, F&& change) {
        SiteConfig config = sites.config(row);
        change(config);
        // A fatal failure here leaves just this method; the calling test continues with the record
        // unchanged.
        ASSERT_TRUE(sites.replaceConfig(row, std::move(config)).ok());
    }

    struct RunResult {
        // While this is false, end holds its default value and says nothing about a run.
        bool started = false;
        RunEnd end;
    };
    // One run from the start button to its end.
    RunResult run(StartTrigger trigger = StartTrigger::LeftClick) {
        UpdateRunController controller(sites, options, log, observer, programDir, configPath);
        // Set before start(), so a hook called by the very first report can already reach the
        // controller from the engine's thread.
        activeController = &controller;
        RunResult result;
        result.started = controller.start(trigger);
        // A refused start may never report an end, so waiting for one could hang the test.
        if (result.started) result.end = observer.waitForEnd();
        // The end report alone is not enough: the controller must be idle before the pointer is
        // cleared and the local object is destroyed.
        controller.waitUntilIdle();
        activeController = nullptr;
        return result;
    }

    // Members are destroyed in reverse order: the back ends go first, then the log before the
    // observer it points to, and the folder last.
    TempDir dir;
    std::string programDir;
    std::string configPath;  // the host's configuration file; none when empty
    SiteList sites;
    LiveOptions options;
    RecordingObserver observer;
    RunLog log;
    std::vector<std::unique_ptr<fake::FakeBackend>> backends;
    // Null outside run(). Hooks read it from other threads, hence the atomic.
    std::atomic<UpdateRunController*> activeController{nullptr};
};

} // namespace vesk::test
