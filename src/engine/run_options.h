#pragma once

#include <string>

namespace vesk {

// The run options the operator may change while a run goes on. The engine reads each
// one at the moment it needs it, never copies them at the start; a window host answers
// from the controls' current state, safely from any thread.
class RunOptions {
public:
    virtual ~RunOptions() = default;

    virtual bool synchronousLoop() const = 0;          // 单选框同步循环 (read once, at start)
    virtual std::string loopInterval() const = 0;      // 编辑框循环间隔, seconds
    virtual std::string parallelSites() const = 0;     // 编辑框同时站点数
    virtual bool globalCountEnabled() const = 0;       // 选择框全局更新数量
    virtual std::string globalCount() const = 0;       // 编辑框全局更新数量
    virtual bool postInReadOrder() const = 0;          // 选择框按读入顺序发布
    virtual bool retryOnFailure() const = 0;           // 选择框失败时重复尝试
    virtual bool shutdownWhenDone() const = 0;         // 选择框完成关机 (read once, at the end)
    virtual int accessMode() const = 0;                // 组合框访问方式, read at every request
};

} // namespace vesk
