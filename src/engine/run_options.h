#pragma once

#include <mutex>
#include <string_view>

#include "config/site_config.h"
#include "http/http_session.h"

namespace vesk {

// The run options the operator may change while a run goes on. The engine reads each
// one at the moment it needs it, never copies them at the start; implementations
// answer from any thread.
class RunOptions {
public:
    virtual ~RunOptions() = default;

    virtual bool synchronousLoop() const = 0;       // 单选框同步循环, read once at the start
    virtual float loopIntervalSeconds() const = 0;  // 编辑框循环间隔, after every cycle
    virtual int parallelSites() const = 0;          // 编辑框同时站点数, at least 1
    virtual bool globalCountEnabled() const = 0;    // 选择框全局更新数量
    virtual int globalCount() const = 0;            // 编辑框全局更新数量
    virtual bool postInReadOrder() const = 0;       // 选择框按读入顺序发布
    virtual bool retryOnFailure() const = 0;        // 选择框失败时重复尝试
    virtual bool shutdownWhenDone() const = 0;      // 选择框完成关机, read once at the end
    virtual AccessMode accessMode() const = 0;      // 组合框访问方式, at every request
};

// How the option boxes' texts read as numbers, the same for every host.
// Parallel sites: below 1 or not a number is 1 (otherwise no site after the first
// would ever find a free place).
int parallelSitesFromText(std::string_view text);
// Seconds as a single-precision number; not a number is 0.
float loopIntervalFromText(std::string_view text);
// Not a number is 0.
int globalCountFromText(std::string_view text);

// Run options over settings held as the texts a host shows (the window's controls, a
// configuration's 基本配置). The host calls update() whenever they change; the engine
// reads from any thread.
class SettingsRunOptions final : public RunOptions {
public:
    explicit SettingsRunOptions(GlobalSettings settings = {}) : settings_(std::move(settings)) {}
    void update(const GlobalSettings& settings);
    GlobalSettings settings() const;

    bool synchronousLoop() const override;
    float loopIntervalSeconds() const override;
    int parallelSites() const override;
    bool globalCountEnabled() const override;
    int globalCount() const override;
    bool postInReadOrder() const override;
    bool retryOnFailure() const override;
    bool shutdownWhenDone() const override;
    AccessMode accessMode() const override;

private:
    template <class F>
    auto read(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(settings_);
    }

    mutable std::mutex mutex_;
    GlobalSettings settings_;
};

} // namespace vesk
