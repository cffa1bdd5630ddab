#pragma once

// A run over real site entries against fake back ends on loopback, with live options
// and a recording observer.

#include <atomic>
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
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk::test {

// Options a test changes at any moment, read by the engine from its threads.
class LiveOptions final : public RunOptions {
public:
    std::atomic<bool> sync{false}, globalEnabled{false}, readOrder{true}, retry{false}, shutdown{false};
    std::atomic<int> mode{0};
    void setInterval(std::string v) { std::lock_guard l(m_); interval_ = std::move(v); }
    void setParallel(std::string v) { std::lock_guard l(m_); parallel_ = std::move(v); }
    void setGlobalCount(std::string v) { std::lock_guard l(m_); global_ = std::move(v); }

    bool synchronousLoop() const override { return sync; }
    std::string loopInterval() const override { std::lock_guard l(m_); return interval_; }
    std::string parallelSites() const override { std::lock_guard l(m_); return parallel_; }
    bool globalCountEnabled() const override { return globalEnabled; }
    std::string globalCount() const override { std::lock_guard l(m_); return global_; }
    bool postInReadOrder() const override { return readOrder; }
    bool retryOnFailure() const override { return retry; }
    bool shutdownWhenDone() const override { return shutdown; }
    int accessMode() const override { return mode; }

private:
    mutable std::mutex m_;
    std::string interval_ = "0.01", parallel_ = "5", global_ = "0";
};

class RecordingObserver final : public RunObserver {
public:
    void logRow(const LogRow& row) override {
        std::function<void(const LogRow&)> hook;
        {
            std::lock_guard l(m_);
            rows_.push_back(row);
            hook = onRow;
        }
        if (hook) hook(row);
    }
    void siteRowGreyed(int row, bool greyed) override {
        std::function<void(int, bool)> hook;
        {
            std::lock_guard l(m_);
            greyings_.emplace_back(row, greyed);
            hook = onGreyed;
        }
        if (hook) hook(row, greyed);
    }
    void startCaptionChanged(const std::string& caption) override {
        std::lock_guard l(m_);
        captions_.push_back(caption);
    }
    std::vector<LogRow> rows() const { std::lock_guard l(m_); return rows_; }
    std::vector<std::string> messages(const std::string& label) const {
        std::vector<std::string> out;
        for (const LogRow& r : rows())
            if (r.label == label) out.push_back(r.message);
        return out;
    }
    int count(const std::string& label, const std::string& message) const {
        int n = 0;
        for (const std::string& m : messages(label)) n += m == message;
        return n;
    }
    std::vector<std::string> captions() const { std::lock_guard l(m_); return captions_; }
    std::vector<std::pair<int, bool>> greyings() const { std::lock_guard l(m_); return greyings_; }

    // Called on the writer's thread after each row (set before the run starts).
    std::function<void(const LogRow&)> onRow;
    std::function<void(int, bool)> onGreyed;

private:
    mutable std::mutex m_;
    std::vector<LogRow> rows_;
    std::vector<std::string> captions_;
    std::vector<std::pair<int, bool>> greyings_;
};

class RunFixture : public ::testing::Test {
protected:
    RunFixture() : programDir(fs::fromNative(dir.path())), log(&observer) {}

    fake::FakeBackend& addBackend(fake::SiteEncoding encoding = fake::SiteEncoding::Gbk,
                                  std::vector<fake::User> users = {{"admin", "secret"}}) {
        fake::Options o;
        o.encoding = encoding;
        o.users = std::move(users);
        o.columns = fake::demoColumns();
        backends.push_back(std::make_unique<fake::FakeBackend>(o));
        EXPECT_GT(backends.back()->start(), 0) << backends.back()->lastError();
        return *backends.back();
    }

    // A folder of `count` GBK articles "文章<i>.txt" with a body each.
    std::string articleFolder(const std::string& name, int count) {
        const std::string folder = fs::joinPath(programDir, name);
        fs::createDirectories(folder);
        for (int i = 1; i <= count; ++i)
            fs::writeFile(fs::joinPath(folder, "文章" + std::to_string(i) + ".txt"),
                          "第" + std::to_string(i) + "篇的正文。\r\n第二行。");
        return folder;
    }

    // A ticked site on `backend` posting to column 2 by default.
    SiteConfig siteOn(const fake::FakeBackend& backend, const std::string& user, const std::string& folder) {
        SiteConfig s;
        s.domain = backend.domain();
        s.userName = user;
        s.password = "secret";
        s.siteEncoding = backend.options().encoding == fake::SiteEncoding::Utf8 ? 0 : 1;
        s.articleDir = folder;
        s.fileFilter = "*.txt";
        s.columnIds = "2";
        s.intervalMin = 0.0f;
        s.intervalMax = 0.0f;
        s.refreshMode = 0;
        s.keywordMode = 3;
        s.tagMode = 3;
        s.summaryLenMin = s.summaryLenMax = 0;
        return s;
    }

    int addSite(SiteConfig site) { return sites.appendLoaded(std::move(site)); }
    std::string label(int row) const { return SiteKey(sites.entry(row).config); }

    UpdateRunController::Result run(StartTrigger trigger = StartTrigger::LeftClick) {
        UpdateRunController controller(sites, options, log, observer, programDir);
        activeController = &controller;
        auto result = controller.startOrStop(trigger);
        activeController = nullptr;
        return result;
    }

    TempDir dir;
    std::string programDir;
    SiteList sites;
    LiveOptions options;
    RecordingObserver observer;
    RunLog log;
    std::vector<std::unique_ptr<fake::FakeBackend>> backends;
    std::atomic<UpdateRunController*> activeController{nullptr};
};

} // namespace vesk::test
